// What the server sends of a web site for each address: files with their types, the compressed
// copies a browser takes, the page at a room's address, and nothing outside the site.
#include "hosts/common/site_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Builds a small site in a temporary folder and calls site::Resolve on it directly, comparing the
// status, the chosen file and the headers. SetUp makes the tree anew for each test, so one test
// may delete files without disturbing another. The copies present steer the expected answers:
// index.html has both compressed forms, brimvolt.wasm only gzip and sw.js none.
class SiteFiles : public testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("brimvolt-site-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "folder");
        for (const char* name : {"index.html", "index.html.br", "index.html.gz", "brimvolt.wasm",
                                 "brimvolt.wasm.gz", "sw.js", ".hidden", "folder/inner.js"})
            std::ofstream(root / name) << name;
        std::ofstream(root.parent_path() / (root.filename().string() + "-secret")) << "secret";
        fs::create_symlink(root.parent_path() / (root.filename().string() + "-secret"),
                           root / "secret.txt");
    }
    void TearDown() override {
        // The secret is a sibling of root: remove_all(root) deletes the link to it but not the
        // target.
        fs::remove(root.parent_path() / (root.filename().string() + "-secret"));
        fs::remove_all(root);
    }
    fs::path root;
};

// Gives the first header whose name matches exactly, case included, or an empty string if there is
// none, so a case expects no Content-Encoding by writing "".
std::string Header(const site::Answer& answer, const std::string& name) {
    for (const auto& [key, value] : answer.headers)
        if (key == name) return value;
    return "";
}

TEST_F(SiteFiles, AnswersEachAddress) {
    struct Case {
        const char* target;
        const char* accept;
        int status;
        const char* file;  // the body's name in the site
        const char* type;
        const char* encoding;
        bool page;
    };
    const Case cases[] = {
        {"/", "gzip, deflate, br", 200, "index.html.br", "text/html; charset=utf-8", "br", false},
        {"/index.html?clock=12:00:00", "gzip", 200, "index.html.gz", "text/html; charset=utf-8",
         "gzip", false},
        {"/index.html", "br;q=0, gzip;q=0.5", 200, "index.html.gz", "text/html; charset=utf-8",
         "gzip", false},
        {"/index.html", "", 200, "index.html", "text/html; charset=utf-8", "", false},
        {"/brimvolt.wasm", "br, gzip", 200, "brimvolt.wasm.gz", "application/wasm", "gzip", false},
        {"/sw.js", "br", 200, "sw.js", "text/javascript; charset=utf-8", "", false},
        // A room's address: the page, which joins it.
        {"/Friday-night?watch", "br", 200, "index.html.br", "text/html; charset=utf-8", "br", true},
        {"/abcdefghijabcdefghijabcdefghij12", "", 200, "index.html", "text/html; charset=utf-8", "",
         true},
        // A word too long for a room's name is no room's (the page would play offline).
        {"/abcdefghijabcdefghijabcdefghij123", "", 404, "", "", "", false},
        {"/bad.name", "", 404, "", "", "", false},
        {"/den/", "", 404, "", "", "", false},
        // Nothing else: missing files, the copies themselves, hidden files, folders, paths.
        {"/brimvolt-seats.wasm", "", 404, "", "", "", false},
        {"/index.html.br", "br", 404, "", "", "", false},
        {"/.hidden", "", 404, "", "", "", false},
        {"/folder", "", 404, "", "", "", false},
        {"/folder/inner.js", "", 404, "", "", "", false},
        {"/../etc/passwd", "", 404, "", "", "", false},
        {"/%2e%2e/etc/passwd", "", 404, "", "", "", false},
        {"/secret.txt", "", 404, "", "", "", false},
        {"index.html", "", 404, "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const site::Answer answer = site::Resolve(root, c.target, c.accept);
        EXPECT_EQ(answer.status, c.status);
        if (c.status != 200) continue;
        EXPECT_EQ(answer.file, root / c.file);
        EXPECT_EQ(Header(answer, "Content-Type"), c.type);
        EXPECT_EQ(Header(answer, "Content-Encoding"), c.encoding);
        EXPECT_EQ(Header(answer, "Vary"), "Accept-Encoding");
        EXPECT_EQ(answer.page, c.page);
    }
}

TEST_F(SiteFiles, AWordIsARoomOnlyWhereThereIsAPage) {
    // The .br and .gz copies stay behind, yet they do not count as a page for this request.
    fs::remove(root / "index.html");
    EXPECT_EQ(site::Resolve(root, "/Friday-night", "").status, 404);
}

}  // namespace
