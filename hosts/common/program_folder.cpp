#include "hosts/common/program_folder.h"

namespace desktop {

std::filesystem::path DataFolderFor(const std::filesystem::path& executable) {
    // BRIM_DATA_FROM_BIN is the data folder relative to the folder the executables are
    // installed in ("../share/brimvolt" for the usual layout), so any prefix works.
    const std::filesystem::path folder =
        (executable.parent_path() / BRIM_DATA_FROM_BIN).lexically_normal();
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : std::filesystem::path();
}

std::filesystem::path ProgramFile(const std::string& name) {
    static const std::filesystem::path folder = [] {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::filesystem::path() : DataFolderFor(self);
    }();
    if (folder.empty() || std::filesystem::path(name).is_absolute()) return name;
    return folder / name;
}

}  // namespace desktop
