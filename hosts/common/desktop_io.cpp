#include "hosts/common/desktop_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace desktop {

std::optional<std::vector<std::uint8_t>> ReadToEnd(int fd, std::size_t ceiling) {
    std::vector<std::uint8_t> bytes;
    std::size_t filled = 0;
    for (;;) {
        // One byte beyond the ceiling tells a file that is too large from one that just fits.
        if (bytes.size() == filled) {
            if (filled > ceiling) return std::nullopt;
            bytes.resize(std::min(std::max<std::size_t>(filled * 2, 4096), ceiling + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > ceiling) return std::nullopt;
    bytes.resize(filled);
    return bytes;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& name,
                                                       std::size_t ceiling) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uintmax_t>(info.st_size) <= ceiling)
        bytes = ReadToEnd(fd, ceiling);
    ::close(fd);
    return bytes;
}

void WriteToStdout(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace desktop
