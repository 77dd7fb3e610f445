// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/server/data_folder.h"

#include <array>

#include "hosts/common/program_folder.h"

namespace room {

namespace {

constexpr std::array<const char*, 4> kDataFiles = {"EGAVGA.BGI", "TRIP.CHR", "LITT.CHR",
                                                   "SANS.CHR"};

// The first data file that `folder` lacks, or null when it has them all.
const char* FirstMissing(const std::filesystem::path& folder) {
    for (const char* name : kDataFiles) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(folder / name, error)) return name;
    }
    return nullptr;
}

}  // namespace

std::filesystem::path DataFolder(const std::filesystem::path& executable,
                                 const std::filesystem::path& workingDir, std::string& missing) {
    std::filesystem::path installed = desktop::DataFolderFor(executable);
    // An installed copy reads from its own data folder only.
    const std::array<std::filesystem::path, 2> built = {workingDir, executable.parent_path()};
    if (!installed.empty()) {
        if (const char* name = FirstMissing(installed)) {
            missing = std::string(name) + " in " + installed.string();
            return {};
        }
        return installed;
    }
    for (const std::filesystem::path& folder : built)
        if (!FirstMissing(folder)) return folder;
    missing = std::string(FirstMissing(built[1])) + " in " + built[1].string();
    return {};
}

}  // namespace room
