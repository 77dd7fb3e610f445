#include "hosts/common/program_folder.h"

#include <cstdio>
#include <set>

#include "hosts/common/desktop_io.h"

namespace desktop {

namespace {

// The data folder of this executable's installed copy; empty in the build tree.
const std::filesystem::path& DataFolder() {
    static const std::filesystem::path folder = [] {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::filesystem::path() : DataFolderFor(self);
    }();
    return folder;
}

}  // namespace

std::filesystem::path DataFolderFor(const std::filesystem::path& executable) {
    // BRIM_DATA_FROM_BIN is the data folder relative to the folder the executables are
    // installed in ("../share/brimvolt" for the usual layout), so any prefix works.
    std::filesystem::path folder =
        (executable.parent_path() / BRIM_DATA_FROM_BIN).lexically_normal();
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return folder;
    // The folder around it is there (an installed copy has its manual pages and icons in it),
    // so the data folder went missing: the copy still reads from it, never from wherever it was
    // started, and says which files it could not read.
    if (std::filesystem::is_directory(folder.parent_path(), error)) return folder;
    return {};
}

std::filesystem::path ProgramFile(const std::string& name) {
    const std::filesystem::path& folder = DataFolder();
    if (folder.empty() || std::filesystem::path(name).is_absolute()) return name;
    return folder / name;
}

std::optional<std::vector<std::uint8_t>> ReadProgramFile(const std::string& name, const char* who) {
    const std::filesystem::path path = ProgramFile(name);
    std::string why;
    std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(path, kDataFileCeiling, &why);
    static std::set<std::string> told;  // each file once: the program may try one again
    if (!bytes && told.insert(name).second) {
        std::error_code error;
        const std::filesystem::path folder =
            path.has_parent_path() ? path.parent_path() : std::filesystem::current_path(error);
        std::fprintf(stderr, "%s: cannot read the data file %s in %s: %s\n", who,
                     path.filename().c_str(), folder.c_str(), why.c_str());
    }
    return bytes;
}

}  // namespace desktop
