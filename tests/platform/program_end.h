// Runs a call that should end the program, and tells how it ended.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "hosts/headless/headless.h"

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
