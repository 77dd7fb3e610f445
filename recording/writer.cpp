#include "recording/writer.h"

#include <cstdio>

namespace recording {

namespace {

struct Writer {
    std::FILE* file = nullptr;
    std::string path;
    bool failed = false;
};

Writer writer;

const char* OriginName(key_entry::Origin origin) {
    switch (origin) {
        case key_entry::Origin::Keyboard:
            return "keyboard";
        case key_entry::Origin::Pad:
            return "pad";
        case key_entry::Origin::Bot:
            return "bot";
        case key_entry::Origin::Script:
            return "script";
    }
    return "keyboard";
}

// Runs on the program's thread as each entry enters; one write and a flush per entry, so that
// the file holds every entry up to a crash or a signal.
void Observe(const key_entry::Moment& moment, const key_entry::Entry& entry) {
    if (writer.file == nullptr) return;
    const std::string line = EntryLine(moment, entry);
    if (std::fputs(line.c_str(), writer.file) < 0 || std::fflush(writer.file) != 0) {
        if (!writer.failed)
            std::fprintf(stderr, "brimvolt: cannot write the recording %s\n", writer.path.c_str());
        writer.failed = true;
    }
}

}  // namespace

std::string HeaderText(const Header& header) {
    std::string text = "# BrimVOLT recording: the keys as they entered the keyboard buffer\n";
    text += "recording " + std::to_string(kVersion) + "\n";
    if (header.cpuClass) text += "cpu " + std::to_string(*header.cpuClass) + "\n";
    text += "clock " + FormatTimeOfDay(header.startHundredths) + "\n";
    for (const Seat& seat : header.seats) {
        text += "seat " + std::to_string(seat.seat) +
                (seat.kind == Seat::Kind::Bot ? " bot " : " pad ") + seat.value + "\n";
    }
    return text;
}

std::string EntryLine(const key_entry::Moment& moment, const key_entry::Entry& entry) {
    std::string origin = OriginName(entry.origin);
    if (entry.seat != 0) origin += ":" + std::to_string(entry.seat);
    // By hand rather than by printf, which would be the browser build's only user of it.
    std::string key = "break";
    if (!entry.ctrlBreak) {
        constexpr const char* kHex = "0123456789ABCDEF";
        key.clear();
        for (const std::uint8_t byte : {entry.key.scanCode, entry.key.character}) {
            key += kHex[byte >> 4];
            key += kHex[byte & 15];
        }
    }
    return "enter " + std::to_string(moment.call) + " " + std::to_string(moment.clockMs) + " " +
           origin + " " + key + "\n";
}

bool StartRecording(const std::string& path, const Header& header, std::string& error) {
    StopRecording();
    writer.file = std::fopen(path.c_str(), "w");
    if (writer.file == nullptr) {
        error = "cannot write the recording " + path;
        return false;
    }
    writer.path = path;
    writer.failed = false;
    const std::string text = HeaderText(header);
    if (std::fputs(text.c_str(), writer.file) < 0 || std::fflush(writer.file) != 0) {
        error = "cannot write the recording " + path;
        std::fclose(writer.file);
        writer.file = nullptr;
        return false;
    }
    key_entry::SetObserver(&Observe);
    return true;
}

bool StopRecording() {
    if (writer.file == nullptr) return true;
    const bool ok = std::fclose(writer.file) == 0 && !writer.failed;
    writer.file = nullptr;
    return ok;
}

}  // namespace recording
