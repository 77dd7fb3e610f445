// SPDX-License-Identifier: GPL-2.0-or-later
// --help and --version of the desktop commands. A command's usage is a table of lines, one an
// option, so that a new option is a new row.
#pragma once

#include <span>
#include <string>

namespace desktop {

struct UsageLine {
    const char* option;  // "--out DIR"; empty where the help goes on from the line above
    const char* help;
};

// The lines, indented, their helps in one column.
std::string OptionLines(std::span<const UsageLine> lines);
// "usage: SYNOPSIS" and then the lines.
std::string UsageText(const std::string& synopsis, std::span<const UsageLine> lines);

// "PROGRAM VERSION", the version the build was made as.
std::string VersionText(const std::string& program);

// Writes `text` to standard output: 0, or 1 (said on standard error, after "PREFIX: ") when it
// could not be written.
int PrintToStdout(const std::string& text, const std::string& prefix);

}  // namespace desktop
