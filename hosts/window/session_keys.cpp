#include "hosts/window/session_keys.h"

#include <cstdio>

#include "hosts/common/desktop_io.h"
#include "recording/player.h"
#include "recording/processor.h"
#include "recording/reader.h"
#include "recording/writer.h"
#include "seats/seating.h"

namespace window {

bool LoadSessionKeys(const Options& options, SessionKeys& keys) {
    if (options.replay.empty()) return true;
    std::string why;
    const auto bytes = desktop::ReadWholeFile(options.replay, recording::kSizeLimit, &why);
    if (!bytes) {
        std::fprintf(stderr, "brimvolt: cannot read %s: %s\n", options.replay.c_str(), why.c_str());
        return false;
    }
    recording::ReadError error;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!recording::ReadRecordingOnly(text, keys.replay, error)) {
        std::fprintf(stderr, "brimvolt: %s:%d: %s\n", options.replay.c_str(), error.line,
                     error.message.c_str());
        return false;
    }
    keys.replaying = true;
    return true;
}

bool StartSessionKeys(const Options& options, SessionKeys& keys, std::uint32_t localStart) {
    recording::Header header = keys.replay.header;  // a replay recorded again keeps its seats
    header.startHundredths = keys.replay.header.startGiven ? header.startHundredths : localStart;
    key_entry::SetStartTimeOfDay(header.startHundredths);
    // A replay enters the bots' recorded keys; the bots themselves play only in a live session.
    // A replay shows the recorded processor class; a new recording names this machine's.
    if (keys.replaying) {
        recording::PinProcessorClass(keys.replay.header.cpuClass);
        recording::Play(std::move(keys.replay.entries), keys.replay.cut);
    } else {
        header.cpuClass = recording::ProbeProcessorClass();
        // A player's own program gets a few milliseconds a tick: the game does not wait longer.
        seats::InstallBots(options.seats.bots, options.seats.seed, {.ms = 5, .realTime = true});
        seats::AddRecordedSeats(options.seats, header);
    }
    if (options.record.empty()) return true;
    std::string error;
    if (!recording::StartRecording(options.record, header, error)) {
        std::fprintf(stderr, "brimvolt: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace window
