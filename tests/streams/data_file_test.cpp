// Reading a data file: only a regular file within the ceiling is read; anything else in its place
// is refused at once, never waited on or read into memory without bound.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "hosts/common/desktop_io.h"

namespace {

namespace fs = std::filesystem;

class DataFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("data-file-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    std::string Sized(const char* name, off_t size) const {
        std::string path = Path(name);
        std::ofstream created{path};
        EXPECT_EQ(truncate(path.c_str(), size), 0);  // sparse: costs no disk
        return path;
    }
    fs::path dir_;
};

TEST_F(DataFile, ReadsRegularFilesUpToTheCeiling) {
    std::ofstream{Path("small"), std::ios::binary} << "BRIM";
    const auto small = desktop::ReadWholeFile(Path("small"));
    ASSERT_TRUE(small);
    EXPECT_EQ(std::string(small->begin(), small->end()), "BRIM");
    const auto empty = desktop::ReadWholeFile(Sized("empty", 0));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    const auto full = desktop::ReadWholeFile(Sized("full", desktop::kDataFileCeiling));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), desktop::kDataFileCeiling);
}

TEST_F(DataFile, RefusesWhatIsNotASmallRegularFile) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);  // no writer: opening must not wait
    const std::string cases[] = {
        Path("missing"),
        dir_.string(),
        Path("fifo"),
        Sized("over", desktop::kDataFileCeiling + 1),
        Sized("huge", off_t{4} << 30),
    };
    for (const std::string& path : cases)
        EXPECT_FALSE(desktop::ReadWholeFile(path)) << path;
}

// As root every file is readable; the case can only be shown as another user.
TEST_F(DataFile, RefusesAnUnreadableFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string path = Sized("locked", 64);
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    EXPECT_FALSE(desktop::ReadWholeFile(path));
}

TEST(DataFileRead, ReadToEndStopsPastTheCeiling) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(write(pipeEnds[1], "12345", 5), 5);
    close(pipeEnds[1]);
    EXPECT_FALSE(desktop::ReadToEnd(pipeEnds[0], 4));
    close(pipeEnds[0]);
}

}  // namespace
