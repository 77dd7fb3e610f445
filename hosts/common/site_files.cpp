/*
 * Turns a request's path into a file directly inside the site's folder, with the headers to send.
 * Resolve first cuts the path to one plain segment, then looks for a regular file of that name,
 * and falls back to index.html for a word that could be a room's. Only then does it look for a
 * compressed copy, so the type still comes from the plain name. The answer starts as a 404, and
 * each early return leaves it so.
 */
#include "hosts/common/site_files.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "hosts/common/program_folder.h"

namespace site {

namespace {

namespace fs = std::filesystem;

struct Type {
    std::string_view extension;
    std::string_view type;
};
constexpr std::array<Type, 11> kTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".txt", "text/plain; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
}};

struct Encoding {
    std::string_view name;
    std::string_view suffix;
};
constexpr std::array<Encoding, 2> kEncodings = {
    {{"br", ".br"}, {"gzip", ".gz"}}};  // preferred first

// The dot is part of each extension, so ".mjs" is not taken for ".js". The comparison minds case:
// "A.PNG" goes out as plain bytes.
std::string_view TypeOf(const std::string& name) {
    for (const Type& type : kTypes)
        if (name.ends_with(type.extension)) return type.type;
    return "application/octet-stream";
}

// Neither a slash nor a percent sign passes, so nothing here needs decoding, and refusing a
// leading dot rules out ".." as well as hidden files.
bool SafeSegment(std::string_view segment) {
    if (segment.empty() || segment.front() == '.' || segment.size() > 255) return false;
    return std::all_of(segment.begin(), segment.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Whether the Accept-Encoding header takes `name` (listed, and not with q=0).
bool Accepts(std::string_view header, std::string_view name) {
    // Takes one comma-separated item a turn; the first that names the coding decides. For "br;q=0,
    // gzip", br is refused at the first item, while gzip skips that one and is taken at the
    // second.
    while (!header.empty()) {
        const std::size_t comma = header.find(',');
        std::string_view item = Trim(header.substr(0, comma));
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        const std::size_t semicolon = item.find(';');
        const std::string coding = Lower(Trim(item.substr(0, semicolon)));
        if (coding != name) continue;
        if (semicolon == std::string_view::npos) return true;
        std::string params = Lower(item.substr(semicolon + 1));
        params.erase(std::remove(params.begin(), params.end(), ' '), params.end());
        if (!params.starts_with("q=")) return true;
        const std::string_view q = std::string_view(params).substr(2);
        // A weight made of zeros and dots alone, such as "0" or "0.000", refuses the coding; "0.5"
        // has another digit and accepts it. An empty weight counts as zero.
        return !std::all_of(q.begin(), q.end(), [](char c) { return c == '0' || c == '.'; });
    }
    return false;
}

bool RegularFileIn(const std::filesystem::path& root, const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return false;
    // A link may point anywhere: only what stays inside the site is sent.
    const auto real = std::filesystem::canonical(file, error);
    if (error) return false;
    const auto realRoot = std::filesystem::canonical(root, error);
    if (error) return false;
    // Both paths are resolved first, since the root may itself be reached through a link. The
    // file's real parent must be the root itself, so a link into a subfolder is refused too.
    return real.parent_path() == realRoot;
}

// A room's name is at most this long (the protocol's limit): a longer word is no room's.
constexpr std::size_t kMaxRoomName = 32;

}  // namespace

Answer Resolve(const std::filesystem::path& root, std::string_view target,
               std::string_view acceptEncoding) {
    Answer answer;
    target = target.substr(0, target.find_first_of("?#"));
    if (!target.starts_with("/")) return answer;
    std::string_view segment = target.substr(1);
    if (segment.empty()) segment = "index.html";
    if (!SafeSegment(segment) || segment.ends_with(".gz") || segment.ends_with(".br"))
        return answer;
    std::string name(segment);
    if (!RegularFileIn(root, root / name)) {
        // Any other word is a room's address: the page, which reads the room from it.
        std::error_code error;
        // A word with a dot is meant as a file, so a missing "/old.js" gets a 404 and not the
        // page. symlink_status does not follow links: a folder, or a link that RegularFileIn
        // turned down, still counts as present and is not taken for a room.
        if (segment.find('.') != std::string_view::npos || segment.size() > kMaxRoomName ||
            fs::symlink_status(root / name, error).type() != fs::file_type::not_found ||
            !RegularFileIn(root, root / "index.html"))
            return answer;
        name = "index.html";
        answer.page = true;
    }
    answer.status = 200;
    answer.file = root / name;
    answer.headers.emplace_back("Content-Type", TypeOf(name));
    // The table's order decides, not the browser's weights: br is sent when both are accepted and
    // both copies exist. With no usable copy the plain file stays.
    for (const Encoding& encoding : kEncodings) {
        const std::filesystem::path compressed = root / (name + std::string(encoding.suffix));
        if (Accepts(acceptEncoding, encoding.name) && RegularFileIn(root, compressed)) {
            answer.file = compressed;
            answer.headers.emplace_back("Content-Encoding", encoding.name);
            break;
        }
    }
    // Sent with the plain file too, so that a cache keeps the answers for different
    // Accept-Encoding headers apart.
    answer.headers.emplace_back("Vary", "Accept-Encoding");
    // Asked again at every load: a rebuilt site is seen at once (the page's service worker keeps
    // the offline copy).
    answer.headers.emplace_back("Cache-Control", "no-cache");
    return answer;
}

std::filesystem::path DefaultSite(const std::filesystem::path& executable) {
    std::error_code error;
    const std::filesystem::path data = desktop::DataFolderFor(executable);
    // The data folder may be named though it is missing, or hold no site, so the page itself is
    // looked for before the folder is chosen.
    if (!data.empty() && std::filesystem::is_regular_file(data / "site" / "index.html", error))
        return data / "site";
    std::filesystem::path built = BRIM_BUILT_SITE;
    if (std::filesystem::is_regular_file(built / "index.html", error)) return built;
    return {};
}

}  // namespace site
