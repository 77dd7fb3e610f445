// The key script of the headless runner: what the player does, and when, in program time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/keyboard.h"

namespace headless {

struct ScriptEvent {
    // Room: a lobby line for the room (`say`, `free`, `owner`, `bot`), as a player types it in the
    // window.
    enum class Kind { Key, Break, Shot, Room };
    std::uint64_t timeMs = 0;
    Kind kind = Kind::Key;
    pc::BiosKey key{};
    std::string shotName;
    std::string roomLine{};
    int line = 0;  // the script's line it came from
};

struct Script {
    std::vector<ScriptEvent> events;  // in time order
};

struct ScriptError {
    int line = 0;
    std::string message;
};

// Parses a script; on a bad line fills `error` and returns false.
bool ParseScript(std::string_view text, Script& script, ScriptError& error);

}  // namespace headless
