// The web site as a server sends it (brimvolt-server --site DIR): the files of a built site
// (scripts/build-web.sh), each with its type and, where the browser takes it, the compressed copy
// the build put beside it; any other one-word address (a room's, /ROOM) gets the page, which
// joins the room its address names.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace site {

struct Answer {
    int status = 404;            // 200 or 404
    std::filesystem::path file;  // the body, for 200
    bool page = false;           // the page at an address that is no file of the site
    std::vector<std::pair<std::string, std::string>> headers;  // to send with it
};

// What answers a GET or HEAD of `target` (the request's path, with or without its query) from the
// site in `root`, for a browser that sent `acceptEncoding`. Only the site's own files are reached:
// one path segment of letters, digits, '.', '_' and '-' that does not start with a dot, never a
// folder, a link out of the site or the compressed copies themselves.
Answer Resolve(const std::filesystem::path& root, std::string_view target,
               std::string_view acceptEncoding);

// The site a server sends by default: the installed one (`site` in the data folder beside the
// executable), else the one built in this source tree (build-web/site); empty when neither is
// there.
std::filesystem::path DefaultSite(const std::filesystem::path& executable);

}  // namespace site
