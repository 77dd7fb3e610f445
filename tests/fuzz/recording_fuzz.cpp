// A recording as the window reads it (--replay): an accepted one holds moments within a session's
// reach that never go back, and written out again it reads back the same; a refused one names a
// line of the text. Every line that reads alone reads back the same once written again.
#include <algorithm>
#include <cstdint>
#include <string>

#include "recording/lines.h"
#include "recording/reader.h"
#include "recording/writer.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string why;
        if (const auto line =
                recording::ParseLine(std::string_view(text).substr(at, end - at), why)) {
            const auto again = recording::ParseLine(recording::FormatLine(*line), why);
            FUZZ_CHECK(again && *again == *line);
        }
        at = end + 1;
    }
    recording::Recording read;
    recording::ReadError error;
    if (!recording::ReadRecordingOnly(text, read, error)) {
        FUZZ_CHECK(error.line >= 1 && error.line <= lines && !error.message.empty());
        return 0;
    }
    FUZZ_CHECK(read.isRecording);
    for (std::size_t i = 0; i < read.entries.size(); ++i) {
        const key_entry::Moment& at = read.entries[i].moment;
        FUZZ_CHECK(at.call < recording::kCallLimit && at.clockMs < recording::kClockLimitMs);
        if (i > 0) {
            const key_entry::Moment& before = read.entries[i - 1].moment;
            FUZZ_CHECK(before.call <= at.call && before.clockMs <= at.clockMs);
        }
    }
    // As the writer would put it down: the same recording.
    recording::Header header = read.header;
    std::string again = recording::HeaderText(header);
    for (const recording::RecordedEntry& e : read.entries)
        again += recording::EntryLine(e.moment, e.entry);
    if (read.cut) again += "cut\n";
    recording::Recording reread;
    FUZZ_CHECK(recording::ReadRecordingOnly(again, reread, error));
    FUZZ_CHECK(reread.entries == read.entries && reread.cut == read.cut &&
               reread.header.seats == read.header.seats);
    if (read.header.startGiven)
        FUZZ_CHECK(reread.header.startHundredths == read.header.startHundredths);
    return 0;
}
