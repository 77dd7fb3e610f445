// brimvolt-headless: runs the whole program on simulated devices, driven by a key script.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "game/program.h"
#include "hosts/headless/headless.h"

namespace {

constexpr const char* kUsage =
    "usage: brimvolt-headless [--keys FILE] [--out DIR] [--clock HH:MM:SS] [--max-ms N]\n";

bool ParseClock(const std::string& text, std::uint32_t& hundredths) {
    unsigned h = 0, m = 0, s = 0;
    char extra = 0;
    if (std::sscanf(text.c_str(), "%2u:%2u:%2u%c", &h, &m, &s, &extra) != 3) return false;
    if (h > 23 || m > 59 || s > 59) return false;
    hundredths = ((h * 60 + m) * 60 + s) * 100;
    return true;
}

int Fail(const std::string& message) {
    std::cerr << "headless: " << message << '\n' << kUsage;
    return headless::kStatusBadScript;
}

}  // namespace

int main(int argc, char** argv) {
    headless::Options options;
    std::string keysPath;
    bool outGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return Fail("missing value for " + arg);
        const std::string value = argv[++i];
        if (arg == "--keys") {
            keysPath = value;
        } else if (arg == "--out") {
            options.outDir = value;
            outGiven = true;
        } else if (arg == "--clock") {
            if (!ParseClock(value, options.clockStartHundredths))
                return Fail("--clock takes HH:MM:SS");
        } else if (arg == "--max-ms") {
            char* end = nullptr;
            options.maxMs = std::strtoull(value.c_str(), &end, 10);
            if (value.empty() || *end != 0 || value[0] == '-')
                return Fail("--max-ms takes a number");
        } else {
            return Fail("unknown option " + arg);
        }
    }
    options.writeTones = outGiven;

    std::string text;
    if (keysPath == "-") {
        std::ostringstream all;
        all << std::cin.rdbuf();
        text = all.str();
    } else if (!keysPath.empty()) {
        std::ifstream in(keysPath, std::ios::binary);
        if (!in) return Fail("cannot read " + keysPath);
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    headless::Script script;
    headless::ScriptError bad;
    if (!headless::ParseScript(text, script, bad)) {
        std::cerr << "headless: " << (keysPath.empty() ? "script" : keysPath) << ":" << bad.line
                  << ": " << bad.message << '\n';
        return headless::kStatusBadScript;
    }
    std::error_code error;
    if (outGiven && !std::filesystem::is_directory(options.outDir) &&
        !std::filesystem::create_directories(options.outDir, error))
        return Fail("cannot make the folder " + options.outDir);

    headless::Start(options, std::move(script));
    try {
        RunProgram();
    } catch (const headless::ProgramEnded& end) {
        std::fflush(stdout);
        return end.code;
    }
}
