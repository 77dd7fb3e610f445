/*
 * Loads a recording to replay, then starts the session with it and, if asked, a new recording.
 * SessionKeys carries the result from the first step to the second, so LoadSessionKeys has to run
 * before StartSessionKeys. Both print their own reason for failing, leaving the caller only the
 * bool to act on.
 */
#include "hosts/window/session_keys.h"

#include <cstdio>

#include "hosts/common/desktop_io.h"
#include "moments/session.h"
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
    // The view borrows `bytes`, which must therefore outlive the parsing.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!recording::ReadRecordingOnly(text, keys.replay, error)) {
        std::fprintf(stderr, "brimvolt: %s:%d: %s\n", options.replay.c_str(), error.line,
                     error.message.c_str());
        return false;
    }
    // Set only once the whole text has parsed, so a recording that failed partway is not handed to
    // StartSession.
    keys.replaying = true;
    return true;
}

bool StartSessionKeys(const Options& options, SessionKeys& keys, std::uint32_t localStart) {
    // A player's own program gets a few milliseconds a tick: the game does not wait longer.
    const recording::Header header =
        moments::StartSession({.replay = keys.replaying ? &keys.replay : nullptr,
                               .timeOfDay = localStart,
                               .seats = options.seats,
                               .installBots = &seats::InstallBots,
                               .answerWait = {.ms = 5, .realTime = true}});
    // The session is already running here; the recording comes second because its header is what
    // StartSession returned.
    if (options.record.empty()) return true;
    std::string error;
    if (!recording::StartRecording(options.record, header, error)) {
        std::fprintf(stderr, "brimvolt: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace window
