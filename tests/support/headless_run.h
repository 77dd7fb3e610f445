// Runs the headless program from a test: a key script in, the exit status, standard output, the
// tone log and the screen shots out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// One finished run. Its output folder is removed with it.
struct HeadlessRun {
    int exitCode = -1;  // the program's exit status, or -1 when it did not exit normally
    std::string stdoutText;
    std::filesystem::path outDir;

    HeadlessRun() = default;
    HeadlessRun(HeadlessRun&& other) noexcept;
    HeadlessRun& operator=(HeadlessRun&&) = delete;
    ~HeadlessRun();
};

// Runs `headless` (the brimvolt-headless executable) in `binDir`, where it finds its driver and
// font files, with `script` as its key script and a fresh output folder.
// `extraArgs` go on the command line after the script's and the output folder's.
HeadlessRun RunHeadless(const std::filesystem::path& headless, const std::filesystem::path& binDir,
                        std::string_view script, std::uint64_t maxMs = 600000,
                        const std::vector<std::string>& extraArgs = {});

// A line of tones.log: the speaker turned on at `hz`, or off when `hz` is 0.
struct ToneEvent {
    std::uint64_t ms = 0;
    int hz = 0;
    bool operator==(const ToneEvent&) const = default;
};
std::vector<ToneEvent> ReadTones(const HeadlessRun& run);
// As the log writes it, for test failure messages.
void PrintTo(const ToneEvent& tone, std::ostream* os);

// A graphics shot: 640x480 colour indices, row by row; empty when the shot is missing.
std::vector<std::uint8_t> ReadPix(const HeadlessRun& run, const std::string& name);
// A text shot, as written; empty when missing.
std::string ReadText(const HeadlessRun& run, const std::string& name);

}  // namespace test_support
