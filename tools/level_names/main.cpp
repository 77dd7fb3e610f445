// Writes the computer players' levels from the program's level table (seats/levels.h), for the
// places outside the program that list them.
//
//   level_names --man            the manual pages' list, under --bot
//   level_names --check FILE...  fails unless each FILE holds that list
//   level_names --js             the web page's list (window.brimvoltLevels)
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "seats/levels.h"

namespace {

// Text for a roff line: its hyphens as the manual pages write them. (Built by appending: GCC's
// -O3 takes chains of string + for overlapping copies.)
void AppendRoff(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '-') out += '\\';
        out += c;
    }
}

std::string Man() {
    std::string out = ".I LEVEL\nis one of:\n.RS\n";
    for (const seats::LevelRow& row : seats::kLevels) {
        const auto equals = row.form.find('=');
        out += ".TP 14\n";
        if (equals == std::string_view::npos) {
            out += ".B ";
            AppendRoff(out, row.form);
        } else {
            out += ".BI ";
            AppendRoff(out, row.form.substr(0, equals + 1));
            out += ' ';
            AppendRoff(out, row.form.substr(equals + 1));
        }
        out += '\n';
        AppendRoff(out, row.about);
        out += '\n';
    }
    out += ".RE\n";
    return out;
}

std::string Js() {
    std::string out =
        "\"use strict\";\n// Written by level_names from the program's level table.\n"
        "window.brimvoltLevels = { usual: \"";
    out += seats::LevelName(seats::kUsualLevel);
    out += "\", list: [";
    for (const seats::LevelRow& row : seats::kLevels) {
        if (!row.builtIn) continue;
        out += '"';
        out += row.name;
        out += "\", ";
    }
    out += "] };\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--man" && argc == 2) {
        std::fputs(Man().c_str(), stdout);
        return 0;
    }
    if (mode == "--js" && argc == 2) {
        std::fputs(Js().c_str(), stdout);
        return 0;
    }
    if (mode == "--check" && argc >= 3) {
        int status = 0;
        for (int i = 2; i < argc; ++i) {
            std::ifstream file(argv[i], std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            if (!file || text.str().find(Man()) == std::string::npos) {
                std::fprintf(stderr, "%s does not list the levels as the program has them:\n%s",
                             argv[i], Man().c_str());
                status = 1;
            }
        }
        return status;
    }
    std::fputs("usage: level_names --man | --js | --check FILE...\n", stderr);
    return 2;
}
