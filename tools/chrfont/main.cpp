// chrfont: turns a Hershey .jhf font into one of the program's stroked font files, with the
// accented letters and symbols of code page 850 composed.
//
//   chrfont --cap-pixels N [--accent-weight N] INPUT.jhf OUTPUT.CHR
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/chrfont/chr_writer.h"
#include "tools/chrfont/compose.h"
#include "tools/chrfont/hershey.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "chrfont: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int capPixels = 0, accentWeight = 1;
    std::string input, output;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // The test i + 1 < argc keeps ++i inside argv, and ++i steps over the value so that the
        // loop does not take it for a file name.
        if ((arg == "--cap-pixels" || arg == "--accent-weight") && i + 1 < argc) {
            (arg == "--cap-pixels" ? capPixels : accentWeight) = std::atoi(argv[++i]);
        } else if (input.empty()) {
            input = arg;
        } else if (output.empty()) {
            output = arg;
        } else {
            return Fail("unexpected argument " + arg);
        }
    }
    // Zero stands both for a missing --cap-pixels and for text that atoi cannot read as a number,
    // so one test catches both. The accent weight starts at 1 and may be left out.
    if (input.empty() || output.empty() || capPixels < 1 || accentWeight < 1)
        return Fail("usage: chrfont --cap-pixels N [--accent-weight N] INPUT.jhf OUTPUT.CHR");

    std::ifstream in(input, std::ios::binary);
    if (!in) return Fail("cannot read " + input);
    std::ostringstream text;
    text << in.rdbuf();

    std::string error;
    auto source = chrfont::ReadHersheyFont(text.str(), error);
    if (!source) return Fail(input + ": " + error);
    auto glyphs = chrfont::ComposeCodePage850(*source, accentWeight, error);
    if (!glyphs) return Fail(input + ": " + error);
    auto bytes = chrfont::EncodeChrFont(*glyphs, source->capHeight, capPixels, error);
    if (!bytes) return Fail(input + ": " + error);

    // Opening with trunc empties an existing file, so it waits until every conversion step has
    // succeeded; a bad font leaves the old output as it was.
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()),
              static_cast<std::streamsize>(bytes->size()));
    // Flushing here brings out a write error that the destructor would swallow. A failed open also
    // leaves the stream failed, so one test covers both.
    if (!out.flush()) return Fail("cannot write " + output);
    return 0;
}
