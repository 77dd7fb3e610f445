// Where the program's own files are: the folder the program sees as its current directory.
//
// In the build tree that is the working directory, as on the PC the program was written for. An
// installed copy finds its data folder beside its own executable instead, so it can be started
// from anywhere; the process itself never changes directory, so every path a player gives on the
// command line keeps meaning what it meant where it was typed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

// The installed data folder that belongs to `executable`, or an empty path when there is none
// (the build tree). An installed copy whose data folder is missing still gets that folder.
std::filesystem::path DataFolderFor(const std::filesystem::path& executable);

// The program's file `name`: in the installed data folder, if this is an installed copy, else as
// given (relative to the working directory).
std::filesystem::path ProgramFile(const std::string& name);

// The program's file `name`, read as a data file (see ReadWholeFile). A file that cannot be read
// is named once on standard error with its folder and why ("WHO: cannot read the data file
// EGAVGA.BGI in /usr/share/brimvolt: No such file or directory"); what the program does without
// it is the program's own.
std::optional<std::vector<std::uint8_t>> ReadProgramFile(const std::string& name, const char* who);

}  // namespace desktop
