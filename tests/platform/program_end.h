// Runs a call that should end the program, and tells how it ended.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "hosts/headless/headless.h"
#include "platform/devices/machine.h"

struct ProgramEnd {
    std::optional<int> code;  // nothing when the call returned
    std::string stdoutText;
};

template <typename Call>
ProgramEnd EndOf(Call call) {
    ProgramEnd end;
    ::testing::internal::CaptureStdout();
    try {
        call();
    } catch (const headless::ProgramEnded& ended) {
        end.code = ended.code;
    }
    end.stdoutText = ::testing::internal::GetCapturedStdout();
    return end;
}

// What the text console shows on `row` (from 0): its characters, trailing blanks dropped, and the
// attribute of its first cell.
struct ConsoleLine {
    std::string text;
    std::uint8_t attribute = 0;
};

inline ConsoleLine ConsoleRow(int row) {
    ConsoleLine line;
    const auto* cells = &pc::machine.video.cells[static_cast<std::size_t>(row * pc::kTextColumns)];
    for (int col = 0; col < pc::kTextColumns; ++col)
        line.text.push_back(static_cast<char>(cells[col].character));
    line.text.erase(line.text.find_last_not_of(' ') + 1);
    line.attribute = cells[0].attribute;
    return line;
}
