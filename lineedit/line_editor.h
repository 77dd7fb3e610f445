// Reads a short line of text on the graphics screen: a cursor, an echo cell per typed key,
// Backspace, and Enter or Esc to end.
#pragma once

#include <cstdint>
#include <string>

// Most characters one line can hold.
inline constexpr std::int16_t kLineCapacity = 100;

// Keys as the BIOS keyboard read hands them out.
inline constexpr char kBackspaceChar = 8;
inline constexpr std::uint16_t kEnterScan = 0x1C;
inline constexpr std::uint16_t kEscScan = 0x01;

struct ScanKey {
    char character = 0;
    std::uint16_t scanCode = 0;  // 0 to 255
};

// Waits for a key and takes it straight from the keyboard buffer, character and scan code at once.
ScanKey ReadScanKey();

// Paints the square of `size` + 1 pixels each way whose top left is (`left`, `top`) with lines in
// `backColour` under the current line style, then leaves the drawing colour at `textColour`.
void EraseCell(std::int16_t left, std::int16_t top, std::int16_t size, std::uint16_t backColour,
               std::uint16_t textColour);

// Echoes keys into cells `cellWidth` apart from (`column`, `row`), upper-cased, until Enter or Esc.
// Returns the typed text, or "sai" after Esc. Sets no text or line settings of its own and leaves
// the drawing colour at `textColour`. `maxLen` is kept within 0 to kLineCapacity.
std::string GraphReadLine(std::int16_t column, std::int16_t row, std::int16_t maxLen,
                          std::uint16_t backColour, std::uint16_t textColour,
                          std::int16_t cellWidth, char cursorChar);
