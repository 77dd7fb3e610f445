/*
 * Finds the folder for screenshots and writes a picture there under a name made from the local
 * time. PicturesFolder without arguments feeds three environment variables to the overload that
 * takes them as strings, which tries each source in turn and falls through when one yields
 * nothing. SaveScreenshot is independent of that search and takes whatever folder it is given.
 */
#include "hosts/window/screenshot.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "hosts/common/png_file.h"

namespace window {
namespace {

namespace fs = std::filesystem;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs: only "$HOME/..." or an absolute path.
std::string FromUserDirs(const std::string& file, const std::string& home) {
    // A file that cannot be opened fails the first getline, so it ends in the same empty result as
    // a file without the key.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_PICTURES_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The five characters of $HOME give way to `home`: with /home/u, "$HOME/Pictures" becomes
        // /home/u/Pictures.
        if (value.rfind("$HOME", 0) == 0) {
            if (home.empty()) return "";
            value = home + value.substr(5);
        }
        // The first line with the key decides; an unusable value ends the search, and the caller
        // moves on to the variable.
        if (value.empty() || value.front() != '/') return "";
        return value;
    }
    return "";
}

}  // namespace

std::string PicturesFolder(const std::string& home, const std::string& configHome,
                           const std::string& picturesVariable) {
    // As xdg-user-dir finds it: the file first, then the variable.
    const std::string config =
        !configHome.empty() ? configHome : (home.empty() ? "" : home + "/.config");
    if (!config.empty()) {
        std::string folder = FromUserDirs(config + "/user-dirs.dirs", home);
        if (!folder.empty()) return folder;
    }
    if (!picturesVariable.empty() && picturesVariable.front() == '/') return picturesVariable;
    if (home.empty()) return ".";
    std::error_code error;
    // With an error code, a failed lookup counts as no directory instead of throwing.
    if (fs::is_directory(home + "/Pictures", error)) return home + "/Pictures";
    return home;
}

std::string PicturesFolder() {
    return PicturesFolder(Environment("HOME"), Environment("XDG_CONFIG_HOME"),
                          Environment("XDG_PICTURES_DIR"));
}

std::string SaveScreenshot(const pc::Picture& picture, const std::string& folder) {
    std::error_code error;
    // The result is not looked at here: if the folder could not be made, the write below fails and
    // the caller gets an empty path.
    fs::create_directories(folder, error);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string path = folder + "/brimvolt-" + stamp + ".png";
    for (int n = 2; fs::exists(path, error) && n < 100; ++n)
        path = folder + "/brimvolt-" + stamp + "-" + std::to_string(n) + ".png";
    if (!png_file::Write(picture, path)) return "";
    return path;
}

}  // namespace window
