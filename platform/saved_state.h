// The services' own state beside the devices (the console's held scan code and colours, the
// graphics kernel's settings), as bytes: what the host-call driver saves and loads with the rest
// of the program's state at the start of a match's ticks (moments/state.h). Each is one plain
// struct of values, copied whole.
#pragma once

#include <cstddef>
#include <span>

std::span<std::byte> ConsoleStateBytes();
std::span<std::byte> GraphStateBytes();
