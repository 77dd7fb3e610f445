// Writes the match keys as the players read them, from the program's key table: which PC key
// types each character, and what each cycle's keys do.
//
//   key_names --markdown       the README's table
//   key_names --check FILE     fails unless FILE holds that table
//   key_names --js             the web page's table (window.brimvoltKeys)
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "game/key_table.h"
#include "game/start_table.h"
#include "platform/devices/pc_keyboard.h"

namespace {

// The order of the columns, as players think of them.
constexpr KeyEffect kColumns[] = {KeyEffect::TurnUp,    KeyEffect::TurnDown, KeyEffect::TurnLeft,
                                  KeyEffect::TurnRight, KeyEffect::Fast,     KeyEffect::Slow};

constexpr const char* kColourNames[16] = {"black",     "blue",          "green",       "cyan",
                                          "red",       "magenta",       "brown",       "light grey",
                                          "dark grey", "light blue",    "light green", "light cyan",
                                          "light red", "light magenta", "yellow",      "white"};

struct GreyName {
    std::uint8_t scanCode;
    const char* name;
};
constexpr GreyName kGreyNames[] = {
    {pc::scan::kUp, "↑"},          {pc::scan::kDown, "↓"},
    {pc::scan::kLeft, "←"},        {pc::scan::kRight, "→"},
    {pc::scan::kInsert, "Insert"}, {pc::scan::kPageUp, "Page Up"},
    {pc::scan::kDelete, "Delete"}, {pc::scan::kHome, "Home"},
    {pc::scan::kEnd, "End"},       {pc::scan::kPageDown, "Page Down"}};

struct Key {
    std::string label;
    std::uint8_t scanCode;
    bool grey;
};

// The key that types `character` with no shift key held: a main key for a printable character,
// else a grey key whose scan code the program reads as that character.
std::optional<Key> KeyFor(char character) {
    const auto wanted = static_cast<std::uint8_t>(character);
    for (unsigned scan = 1; scan <= pc::scan::kSpace; ++scan) {
        const auto bios = pc::TranslateKey(static_cast<std::uint8_t>(scan), pc::KeyBlock::Main, 0);
        if (bios && bios->character == wanted && std::isprint(wanted))
            return Key{std::string(1, static_cast<char>(std::toupper(wanted))),
                       static_cast<std::uint8_t>(scan), false};
    }
    for (const GreyName& grey : kGreyNames) {
        const auto bios = pc::TranslateKey(grey.scanCode, pc::KeyBlock::Grey, 0);
        if (bios && bios->scanCode == wanted && (bios->character == 0 || bios->character == 0xE0))
            return Key{grey.name, grey.scanCode, true};
    }
    return std::nullopt;
}

// The first key of the table for each cycle and effect.
std::optional<Key> KeyOf(int cycle, KeyEffect effect) {
    for (const MatchKey& key : kMatchKeys)
        if (key.cycle == cycle && key.effect == effect) return KeyFor(key.character);
    return std::nullopt;
}

std::string Markdown() {
    std::string out =
        "| Player | Trail | Up | Down | Left | Right | Fast | Slow |\n"
        "|---|---|---|---|---|---|---|---|\n";
    for (int cycle = 0; cycle < 4; ++cycle) {
        out += "| " + std::to_string(cycle + 1) + " | " + kColourNames[kStartTable[cycle].colour];
        for (const KeyEffect effect : kColumns)
            out += " | " + KeyOf(cycle, effect).value().label;
        out += " |\n";
    }
    return out;
}

std::string Js() {
    std::string out =
        "\"use strict\";\n// Written by key_names from the program's key table.\n"
        "window.brimvoltKeys = [\n";
    for (int cycle = 0; cycle < 4; ++cycle) {
        out += "  { cycle: " + std::to_string(cycle + 1) +
               ", colour: " + std::to_string(kStartTable[cycle].colour) + ", keys: [";
        for (const KeyEffect effect : kColumns) {
            const Key key = KeyOf(cycle, effect).value();
            out += "{ label: \"" + key.label + "\", scan: " + std::to_string(key.scanCode) +
                   ", grey: " + (key.grey ? "true" : "false") + " }, ";
        }
        out += "] },\n";
    }
    return out + "];\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--markdown" && argc == 2) {
        std::fputs(Markdown().c_str(), stdout);
        return 0;
    }
    if (mode == "--js" && argc == 2) {
        std::fputs(Js().c_str(), stdout);
        return 0;
    }
    if (mode == "--check" && argc == 3) {
        std::ifstream file(argv[2], std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        if (!file || text.str().find(Markdown()) == std::string::npos) {
            std::fprintf(stderr, "%s does not hold the key table as the program has it:\n%s",
                         argv[2], Markdown().c_str());
            return 1;
        }
        return 0;
    }
    std::fputs("usage: key_names --markdown | --js | --check FILE\n", stderr);
    return 2;
}
