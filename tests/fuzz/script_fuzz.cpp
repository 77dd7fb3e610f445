// The headless runner's script, as it reads a --keys file: a recording's lines, then the script's
// commands. An accepted script has its events in time order, only plain shot names, and reads the
// same a second time; a refused one names a line of the text.
#include <algorithm>
#include <cstdint>
#include <string>

#include "hosts/headless/script.h"
#include "recording/reader.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    recording::Recording recorded;
    std::string scriptText;
    recording::ReadError damaged;
    if (!recording::Read(text, recorded, scriptText, damaged)) {
        FUZZ_CHECK(damaged.line >= 0 && damaged.line <= lines && !damaged.message.empty());
        return 0;
    }
    // The recording's lines are blanked, not removed: the script's line numbers stay the text's
    // (a byte-order mark at the start is no part of them).
    const bool marked = text.starts_with("\xEF\xBB\xBF");
    const bool unfinished = text.size() > (marked ? 3u : 0u) && text.back() != '\n';
    FUZZ_CHECK(std::count(scriptText.begin(), scriptText.end(), '\n') ==
               std::count(text.begin(), text.end(), '\n') + (unfinished ? 1 : 0));
    headless::Script script;
    headless::ScriptError bad;
    if (!headless::ParseScript(scriptText, script, bad)) {
        FUZZ_CHECK(bad.line >= 1 && bad.line <= lines && !bad.message.empty());
        return 0;
    }
    for (std::size_t i = 0; i < script.events.size(); ++i) {
        const headless::ScriptEvent& e = script.events[i];
        if (i > 0) FUZZ_CHECK(script.events[i - 1].timeMs <= e.timeMs);
        if (e.kind == headless::ScriptEvent::Kind::Shot)
            FUZZ_CHECK(!e.shotName.empty() && e.shotName[0] != '.' &&
                       e.shotName.find_first_of("/\\") == std::string::npos);
    }
    headless::Script again;
    FUZZ_CHECK(headless::ParseScript(scriptText, again, bad));
    FUZZ_CHECK(again.events.size() == script.events.size());
    for (std::size_t i = 0; i < script.events.size(); ++i)
        FUZZ_CHECK(again.events[i].timeMs == script.events[i].timeMs &&
                   again.events[i].kind == script.events[i].kind &&
                   again.events[i].key == script.events[i].key &&
                   again.events[i].shotName == script.events[i].shotName);
    return 0;
}
