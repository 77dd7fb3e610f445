#include "recording/writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "recording/lines.h"

namespace recording {

namespace {

// While the session goes on, the file ends in a `cut` line, overwritten by each new entry: a
// session that ends without StopRecording (killed, crashed, the disk full) leaves a file that
// says it was cut, with whole lines only. StopRecording takes the line away again.
constexpr std::string_view kCutLine = "cut\n";

struct Writer {
    std::mutex mutex;  // the window stops the recording from its main thread
    int fd = -1;
    std::string path;
    std::uint64_t size = 0;  // the bytes before the `cut` line, every one in the file
    bool failed = false;
};

Writer writer;

// All of `bytes` at `offset`; false, with errno set, when any of it could not be written.
bool WriteAt(std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        const ssize_t written =
            ::pwrite(writer.fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

void Close() {
    if (writer.fd >= 0 && ::close(writer.fd) != 0 && !writer.failed) {
        std::fprintf(stderr, "brimvolt: cannot write the recording %s: %s\n", writer.path.c_str(),
                     std::strerror(errno));
        writer.failed = true;
    }
    writer.fd = -1;
}

// The first write that fails ends the recording: the file keeps the entries before it and its
// `cut` line, put back over whatever part of the new line got in (those bytes already had their
// place on the disk, so even a full disk takes them), and nothing is written after it, so that no
// later entry can land beyond a hole.
void StopCut(const std::string& why) {
    const bool marked =
        WriteAt(kCutLine, writer.size) &&
        ::ftruncate(writer.fd, static_cast<off_t>(writer.size + kCutLine.size())) == 0;
    static_cast<void>(
        marked);  // if even this fails, the file ends in a part line, refused as damaged
    std::fprintf(stderr, "brimvolt: %s; the recording %s stops here, marked as cut\n", why.c_str(),
                 writer.path.c_str());
    writer.failed = true;
    Close();
}

// Runs on the program's thread as each entry enters; one write per entry, so that the file holds
// every entry up to a crash or a signal.
void Observe(const key_entry::Moment& moment, const key_entry::Entry& entry) {
    std::lock_guard lock(writer.mutex);
    if (writer.fd < 0) return;
    const std::string line = EntryLine(moment, entry);
    if (writer.size + line.size() + kCutLine.size() > kSizeLimit) {
        StopCut("the recording has reached its limit of " + std::to_string(kSizeLimit >> 20) +
                " MB");
        return;
    }
    if (!WriteAt(line + std::string(kCutLine), writer.size)) {
        StopCut(std::string("cannot write the recording: ") + std::strerror(errno));
        return;
    }
    writer.size += line.size();
}

}  // namespace

std::string HeaderText(const Header& header) {
    std::string text = "# BrimVOLT recording: the keys as they entered the keyboard buffer\n";
    Line line;
    line.kind = Line::Kind::Recording;
    line.version = kVersion;
    text += FormatLine(line) + "\n";
    if (header.cpuClass) {
        line.kind = Line::Kind::Cpu;
        line.cpuClass = *header.cpuClass;
        text += FormatLine(line) + "\n";
    }
    line.kind = Line::Kind::Clock;
    line.clock = header.startHundredths;
    text += FormatLine(line) + "\n";
    line.kind = Line::Kind::Seat;
    for (const Seat& seat : header.seats) {
        line.seat = seat;
        text += FormatLine(line) + "\n";
    }
    return text;
}

std::string EntryLine(const key_entry::Moment& moment, const key_entry::Entry& entry) {
    Line line;
    line.kind = Line::Kind::Enter;
    line.entry = {moment, entry};
    return FormatLine(line) + "\n";
}

bool StartRecording(const std::string& path, const Header& header, std::string& error) {
    StopRecording();
    std::lock_guard lock(writer.mutex);
    writer.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (writer.fd < 0) {
        error = "cannot write the recording " + path + ": " + std::strerror(errno);
        return false;
    }
    writer.path = path;
    writer.failed = false;
    const std::string text = HeaderText(header);
    writer.size = text.size();
    if (!WriteAt(text + std::string(kCutLine), 0)) {
        error = "cannot write the recording " + path + ": " + std::strerror(errno);
        ::close(writer.fd);
        writer.fd = -1;
        return false;
    }
    key_entry::SetObserver(&Observe);
    return true;
}

bool ContinueRecording(const std::string& path, std::uint64_t size, std::string& error) {
    StopRecording();
    std::lock_guard lock(writer.mutex);
    writer.fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (writer.fd < 0) {
        error = "cannot write the recording " + path + ": " + std::strerror(errno);
        return false;
    }
    writer.path = path;
    writer.failed = false;
    writer.size = size;
    if (!WriteAt(kCutLine, size) ||
        ::ftruncate(writer.fd, static_cast<off_t>(size + kCutLine.size())) != 0) {
        error = "cannot write the recording " + path + ": " + std::strerror(errno);
        ::close(writer.fd);
        writer.fd = -1;
        return false;
    }
    key_entry::SetObserver(&Observe);
    return true;
}

void RecordEntry(const key_entry::Moment& moment, const key_entry::Entry& entry) {
    Observe(moment, entry);
}

bool StopRecording(bool whole) {
    std::lock_guard lock(writer.mutex);
    if (writer.fd < 0) return !writer.failed;
    // Whole: the `cut` line goes.
    if (whole && ::ftruncate(writer.fd, static_cast<off_t>(writer.size)) != 0) {
        std::fprintf(stderr, "brimvolt: cannot write the recording %s: %s\n", writer.path.c_str(),
                     std::strerror(errno));
        writer.failed = true;
    }
    Close();
    return !writer.failed;
}

}  // namespace recording
