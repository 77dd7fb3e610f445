/*
 * Edits one line of text directly on the graphics screen, keeping a character buffer and the
 * cursor's pixel column in step. Each key read by ReadScanKey either removes the last cell, ends
 * the loop or is echoed and stored, and EraseCell clears a cell before it is drawn again. The
 * caller's colours and cell width do all the layout, so cells must be spaced to suit the current
 * font.
 */
#include "lineedit/line_editor.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/console/console.h"
#include "platform/graphics/graph.h"

namespace {

// Screen positions wrap like the 16-bit integers they are.
std::int16_t Add16(int a, int b) {
    // The sum is made in int and then cut to 16 bits, so 32767 + 1 gives -32768.
    return static_cast<std::int16_t>(a + b);
}

}  // namespace

ScanKey ReadScanKey() {
    pc::BiosKey key = BiosReadKey();
    return {static_cast<char>(key.character), key.scanCode};
}

void EraseCell(std::int16_t left, std::int16_t top, std::int16_t size, std::uint16_t backColour,
               std::uint16_t textColour) {
    const std::int16_t right = Add16(left, size);
    const std::int16_t bottom = Add16(top, size);
    // `r` is an int so that it can step past `bottom` even when that is 32767.
    for (int r = top; r <= bottom; ++r) {
        SetColor(backColour);
        Line(left, r, right, r);
    }
    SetColor(textColour);
}

std::string GraphReadLine(std::int16_t column, std::int16_t row, std::int16_t maxLen,
                          std::uint16_t backColour, std::uint16_t textColour,
                          std::int16_t cellWidth, char cursorChar) {
    // A length outside the buffer would write past it; no caller asks for one.
    maxLen = std::clamp<std::int16_t>(maxLen, 0, kLineCapacity);
    // The value of `pos` that means full: with `maxLen` 3, characters go to positions 1 to 3 and
    // `pos` rests at 4. With `maxLen` 0 the line is full from the start and nothing is stored.
    const std::int16_t fullPos = Add16(maxLen, 1);

    // Indexed from 1 like the positions on screen; slot 0 is unused.
    std::array<char, kLineCapacity + 1> lineBuffer{};
    std::fill_n(lineBuffer.begin() + 1, maxLen, ' ');
    std::int16_t cursorColumn = column;
    std::int16_t pos = 1;
    const std::string_view cursor(&cursorChar, 1);

    SetColor(textColour);
    OutTextXY(cursorColumn, row, cursor);

    ScanKey key;
    do {
        SetColor(textColour);
        key = ReadScanKey();
        key.character = UpperCaseChar(key.character);

        if (key.character == kBackspaceChar) {
            if (cursorColumn > column) {
                // Two cells are cleared: the cursor's own, then the one holding the character
                // being removed, where the cursor is redrawn.
                EraseCell(cursorColumn, row, cellWidth, backColour, textColour);
                cursorColumn = Add16(cursorColumn, -cellWidth);
                --pos;
                lineBuffer[static_cast<std::size_t>(pos)] = ' ';
                EraseCell(cursorColumn, row, cellWidth, backColour, textColour);
                OutTextXY(cursorColumn, row, cursor);
            }
        } else if (key.scanCode == kEnterScan || key.scanCode == kEscScan) {
            // ends the loop
        } else {
            if (pos != fullPos) {
                EraseCell(cursorColumn, row, cellWidth, backColour, textColour);
                const char echo[2] = {key.character, cursorChar};
                OutTextXY(cursorColumn, row, std::string_view(echo, 2));
                lineBuffer[static_cast<std::size_t>(pos)] = key.character;
            }
            if (pos < fullPos) {
                cursorColumn = Add16(cursorColumn, cellWidth);
                ++pos;
            } else {
                // On a full line the key is dropped and the cursor stays one cell past the last
                // character.
                cursorColumn = Add16(column, maxLen * cellWidth);
                pos = fullPos;
            }
        }
    } while (key.scanCode != kEnterScan && key.scanCode != kEscScan);

    EraseCell(cursorColumn, row, cellWidth, backColour, textColour);
    if (key.scanCode == kEscScan) return "sai";
    // `pos` is the next free position, so one less is the number of characters typed.
    return std::string(lineBuffer.data() + 1, static_cast<std::size_t>(pos - 1));
}
