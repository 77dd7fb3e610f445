// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/common/usage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace desktop {

std::string OptionLines(std::span<const UsageLine> lines) {
    std::size_t width = 0;
    for (const UsageLine& line : lines)
        width = std::max(width, std::strlen(line.option));
    std::string text;
    for (const UsageLine& line : lines) {
        const std::string option = line.option;
        // No option is longer than width, so the subtraction cannot wrap. With options of 3 and 6
        // characters, the shorter gets 5 spaces and both helps start after 10 columns.
        text += "  " + option + std::string(width - option.size() + 2, ' ') + line.help + "\n";
    }
    return text;
}

std::string UsageText(const std::string& synopsis, std::span<const UsageLine> lines) {
    return "usage: " + synopsis + "\n" + OptionLines(lines);
}

std::string VersionText(const std::string& program) {
    // BRIM_VERSION must be a string literal, joined to its neighbours at compile time.
    return program + " " BRIM_VERSION "\n";
}

int PrintToStdout(const std::string& text, const std::string& prefix) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // Buffered text may fail only when flushed, on a full disk for instance, so fwrite's count
    // alone proves nothing.
    if (std::fflush(stdout) == 0 && written) return 0;
    std::fprintf(stderr, "%s: cannot write to standard output\n", prefix.c_str());
    return 1;
}

}  // namespace desktop
