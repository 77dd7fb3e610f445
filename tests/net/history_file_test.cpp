// A room's history on disk: late joiners read whole lines at their own offsets while the room
// appends, a line longer than one read included.
#include "net/server/history.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using net::server::HistoryFile;

TEST(HistoryFile, ReadsBackEveryLineWholeWhileItGrows) {
    // A folder of its own: other tests make and remove files in the shared one meanwhile.
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) /
                                         ("history-file-test." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    struct Remove {
        std::filesystem::path folder;
        ~Remove() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } remove{folder};
    const auto file = HistoryFile::Make(folder);
    ASSERT_NE(file, nullptr);
    // The file has no name in the folder: nothing is left behind.
    const auto before = std::distance(std::filesystem::directory_iterator(folder),
                                      std::filesystem::directory_iterator());
    const std::vector<std::string> lines = {"recording 2", "", std::string(10000, 'x'), "at 1 2"};
    std::uint64_t size = 0;
    for (const std::string& line : lines) {
        ASSERT_TRUE(file->Append(line));
        size += line.size() + 1;
        EXPECT_EQ(file->Size(), size);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              before);
    // One line at a time, as a restarted room compares what it replays.
    std::uint64_t at = 0;
    for (const std::string& want : lines) {
        std::string got;
        const auto next = file->ReadLine(at, got);
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(got, want);
        at = *next;
    }
    std::string none;
    EXPECT_FALSE(file->ReadLine(at, none).has_value());
    // In chunks smaller than the long line, as a late joiner reads: whole lines only, and at
    // least one however long.
    std::string read, chunk;
    for (at = 0; file->ReadLines(at, 4096, chunk); at += chunk.size()) {
        ASSERT_EQ(chunk.back(), '\n');
        read += chunk;
    }
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    EXPECT_EQ(read, all);
}

}  // namespace
