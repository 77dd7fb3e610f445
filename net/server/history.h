// A room's history for late joiners, on disk rather than in memory: the recording and hash lines
// of its stream so far, one a line, in a file of the rooms folder that no name reaches (it is gone
// with the room). The room's strand appends; any connection reads what is there, each at its own
// offset, while the room goes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace net::server {

class HistoryFile {
  public:
    // An unnamed file in `folder`; none when it cannot be made.
    static std::shared_ptr<HistoryFile> Make(const std::filesystem::path& folder);
    ~HistoryFile();
    HistoryFile(const HistoryFile&) = delete;
    HistoryFile& operator=(const HistoryFile&) = delete;

    // The room's: appends `line` and a newline; false when the file is at its limit or cannot
    // be written (the history then stays as it was).
    bool Append(const std::string& line);
    // Bytes written and readable so far: every line before this offset is whole.
    std::uint64_t Size() const { return size_.load(std::memory_order_acquire); }
    // Reads the line that begins at `offset` (below Size()), without its newline, into `line`;
    // the offset after it, or none when the file cannot be read there.
    std::optional<std::uint64_t> ReadLine(std::uint64_t offset, std::string& line) const;
    // Reads up to `max` bytes from `offset` into `into`: whole lines only, at least one line
    // whatever its length. False when it cannot.
    bool ReadLines(std::uint64_t offset, std::size_t max, std::string& into) const;

    // A room's history is capped: past this a room takes no more late joiners.
    static constexpr std::uint64_t kLimit = std::uint64_t{1} << 30;

  private:
    explicit HistoryFile(int fd) : fd_(fd) {}
    int fd_;
    std::atomic<std::uint64_t> size_{0};
    bool failed_ = false;
};

}  // namespace net::server
