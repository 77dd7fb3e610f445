/*
 * Moves bytes between file descriptors and memory, carrying on after short reads, short writes and
 * calls cut off by a signal. ReadWholeFile judges a file by its open descriptor before handing it
 * to ReadToEnd, which counts the bytes that really arrive. WriteFileWhole and AppendLine share
 * WriteAll and rely on the errno it leaves, while a LineLog carries its descriptor and good length
 * from call to call.
 */
#include "hosts/common/desktop_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace desktop {

std::optional<std::vector<std::uint8_t>> ReadToEnd(int fd, std::size_t ceiling) {
    std::vector<std::uint8_t> bytes;
    std::size_t filled = 0;
    for (;;) {
        // One byte beyond the ceiling tells a file that is too large from one that just fits.
        if (bytes.size() == filled) {
            if (filled > ceiling) return std::nullopt;
            // The buffer doubles from 4096 bytes up to ceiling + 1: a ceiling of 10000 gives 4096,
            // 8192, then 10001.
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

std::string TooLarge(std::size_t ceiling) {
    return "larger than " + std::to_string(ceiling >> 20) + " MB";
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& name, std::size_t ceiling,
                                                       std::string* why) {
    std::string reason;
    std::optional<std::vector<std::uint8_t>> bytes;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    // Looked up through the descriptor, not the name, so the checks hold for the very file that is
    // read.
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        reason = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        reason = std::strerror(EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
    } else if (static_cast<std::uintmax_t>(info.st_size) > ceiling) {
        reason = TooLarge(ceiling);
    } else {
        // ReadToEnd returns nothing both for a read error and for too many bytes. Still zero
        // afterwards, errno means the size, as when the file grew after fstat.
        errno = 0;
        bytes = ReadToEnd(fd, ceiling);
        if (!bytes) reason = errno != 0 ? std::strerror(errno) : TooLarge(ceiling);
    }
    if (fd >= 0) ::close(fd);
    if (why != nullptr) *why = reason;
    return bytes;
}

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // write sets no errno when it returns zero, and the callers report errno.
            if (written == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool WriteFileWhole(const std::string& path, std::string_view bytes) {
    static unsigned counter = 0;
    // The process number and counter keep writers apart, as in shot.png.812-0.part, and staying in
    // the same folder lets rename replace the target in one step.
    const std::string part =
        path + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes);
    int error = errno;
    // close can report a late write error, so it must succeed before the rename.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(part.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(part.c_str());
        errno = error;
    }
    return ok;
}

bool OpenLineLog(LineLog& log, const std::string& path, const std::string& who) {
    if (log.fd >= 0) ::close(log.fd);
    log = LineLog{};
    log.who = who;
    log.path = path;
    log.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return log.fd >= 0;
}

void AppendLine(LineLog& log, std::string_view line) {
    if (log.fd < 0) return;
    if (WriteAll(log.fd, line)) {
        log.size += line.size();
        return;
    }
    // log.size counts whole lines only: with 120 bytes in and 10 of a 30-byte line written, the
    // file is cut from 130 back to 120. errno is kept first because the calls below may change it.
    const int error = errno;
    // Whatever part of the line got in goes again; nothing more is written after a failure.
    const bool trimmed = ::ftruncate(log.fd, static_cast<off_t>(log.size)) == 0;
    static_cast<void>(trimmed);  // a file that cannot be trimmed keeps the part; it is reported
    ::close(log.fd);
    log.fd = -1;
    log.failed = true;
    std::fprintf(stderr, "%s: cannot write %s: %s\n", log.who.c_str(), log.path.c_str(),
                 std::strerror(error));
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
