/*
 * Keeps an append-only file of lines that one writer extends while many readers follow at their
 * own offsets. Append writes the bytes first and only then moves size_ forward; readers never look
 * past size_, so they need no lock and never meet half a line. Positions are passed to every read
 * and write, so the shared descriptor's own file offset plays no part.
 */
#include "net/server/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace net::server {

namespace {

// Reads `n` bytes at `offset`, stopping early only at the file's end; the bytes read, or -1.
ssize_t ReadAt(int fd, char* to, std::size_t n, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, to + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

std::shared_ptr<HistoryFile> HistoryFile::Make(const std::filesystem::path& folder) {
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string name = (folder / ".history-XXXXXX").string();
        // mkostemp writes the chosen name into the string, and unlink needs that name.
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return nullptr;
        unlink(name.c_str());
    }
    return std::shared_ptr<HistoryFile>(new HistoryFile(fd));
}

HistoryFile::~HistoryFile() {
    // No name is left for the file, so closing its descriptor lets the system free the space.
    close(fd_);
}

bool HistoryFile::Append(const std::string& line) {
    // Only the appender changes size_, so reading its own value needs no ordering.
    const std::uint64_t at = size_.load(std::memory_order_relaxed);
    if (failed_ || at + line.size() + 1 > kLimit) return false;
    std::string text = line + '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put =
            pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(at + done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            failed_ = true;  // a disk full: what is there stays whole
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    // The release pairs with the acquire in Size(): whoever sees the new size also sees the bytes.
    // After a failed write size_ stays put, leaving any partial line out of reach.
    size_.store(at + text.size(), std::memory_order_release);
    return true;
}

bool HistoryFile::ReadLines(std::uint64_t offset, std::size_t max, std::string& into) const {
    const std::uint64_t end = Size();
    if (offset >= end) return false;
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(max, end - offset));
    for (;;) {
        into.resize(want);
        const ssize_t got = ReadAt(fd_, into.data(), want, offset);
        if (got != static_cast<ssize_t>(want)) return false;
        const std::size_t last = into.rfind('\n');
        if (last != std::string::npos) {
            // Drops the unfinished line at the end; the caller's next offset is `offset` plus what
            // is left here.
            into.resize(last + 1);
            return true;
        }
        // One line longer than `max`: read on until its end.
        if (offset + want >= end) return false;
        // Each pass reads again from `offset`: with `max` 4096, a line of 10000 bytes takes reads
        // of 4096, 8192 and up to 16384.
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want * 2, end - offset));
    }
}

std::optional<std::uint64_t> HistoryFile::ReadLine(std::uint64_t offset, std::string& line) const {
    std::string chunk;
    if (!ReadLines(offset, 4096, chunk)) return std::nullopt;
    const std::size_t newline = chunk.find('\n');
    line.assign(chunk, 0, newline);
    // A newline at index 20 of a chunk read from offset 100 makes the next line begin at 121.
    return offset + newline + 1;
}

}  // namespace net::server
