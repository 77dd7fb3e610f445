// SPDX-License-Identifier: GPL-2.0-or-later
// --help and --version of the desktop commands. A command's usage is a table of lines, one an
// option, so that a new option is a new row.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace desktop {

struct UsageLine {
    std::string_view option;  // "--out DIR"; empty where the help goes on from the line above
    std::string_view help;
    bool under = false;  // a value of the option above, indented beneath it
};

// The lines, indented, their helps in one column; the parts one after the other.
std::string OptionLines(std::initializer_list<std::span<const UsageLine>> parts);
std::string OptionLines(std::span<const UsageLine> lines);
// "usage: SYNOPSIS" and then the lines.
std::string UsageText(const std::string& synopsis, std::span<const UsageLine> lines);

// --bot with a line for each level of the level table beneath it, and --bot-seed.
std::span<const UsageLine> BotLines();

// "PROGRAM VERSION", the version the build was made as.
std::string VersionText(const std::string& program);

// Writes `text` to standard output: 0, or 1 (said on standard error, after "PREFIX: ") when it
// could not be written.
int PrintToStdout(const std::string& text, const std::string& prefix);

}  // namespace desktop
