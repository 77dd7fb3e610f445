// Where the program's own files are: the folder the program sees as its current directory.
//
// In the build tree that is the working directory, as on the PC the program was written for. An
// installed copy finds its data folder beside its own executable instead, so it can be started
// from anywhere; the process itself never changes directory, so every path a player gives on the
// command line keeps meaning what it meant where it was typed.
#pragma once

#include <filesystem>
#include <string>

namespace desktop {

// The installed data folder that belongs to `executable`, or an empty path when there is none.
std::filesystem::path DataFolderFor(const std::filesystem::path& executable);

// The program's file `name`: in the installed data folder, if this is an installed copy, else as
// given (relative to the working directory).
std::filesystem::path ProgramFile(const std::string& name);

}  // namespace desktop
