// Console services: the text screen, the keyboard, the speaker, the clock and the process.
//
// Texts are single-byte strings in code page 850. While the graphics surface is open, writes and
// cursor moves show nothing and the text is lost.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/devices/keyboard.h"

// Mode 3 is 80x25 colour text; adding 256 selects the 8x8 font, which gives 80x50.
inline constexpr int kConsoleMode80x25 = 3;
inline constexpr int kConsoleFont8x8 = 256;

void SetConsoleMode(int mode);
void ClearConsole();
void SetConsoleForeground(int colour);
void SetConsoleBackground(int colour);
void MoveCursor(int column, int row);  // 1-based; a position off the screen is ignored
void WriteText(std::string_view text);
void WriteTextLine(std::string_view text);
void WriteNumber(std::int32_t n);

// Reads a line with echo and returns the value of its first number; a first token that is not a
// number ends the program with the runtime's error 106.
std::int32_t ReadNumber();

bool KeyWaiting();
// Blocks until KeyWaiting would be true; consumes nothing.
void WaitUntilKeyWaiting();
char NextKey();

// `ms` is unsigned 16-bit: a caller's negative 16-bit value waits 65,536 + n milliseconds.
void WaitMilliseconds(std::uint16_t ms);

void ToneOn(int hz);
void ToneOff();

void SeedRandomFromClock();
int RandomBelow(int n);

char UpperCaseChar(char ch);

[[noreturn]] void EndProgram(int code);

// The BIOS keyboard read (interrupt 16h, function 0): waits for a key and takes it out of the
// buffer as a (character, scan code) pair. It neither sees nor clears a scan code that `NextKey`
// holds back.
pc::BiosKey BiosReadKey();

// The runtime's fatal error report: "Runtime error NNN at SSSS:OOOO." on standard output and on
// the console, then the exit with `code`.
[[noreturn]] void RuntimeError(int code);

// The report of a stop (a runtime error, the graphics kernel's error, Ctrl-Break): to standard
// output byte for byte, and written on the text console at the cursor in the current colours, so
// that a player without a terminal sees why the program ended. While the graphics surface is open
// the console part is lost, as every console write then is.
void WriteStopReport(std::string_view report);
