#pragma once

// The whole program, from start-up to the farewell; ends through EndProgram.
[[noreturn]] void RunProgram();
