// The number forms the console's number input accepts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// An optional sign, then decimal digits within the 32-bit signed range or "$" and hexadecimal
// digits within 32 bits. Nothing for any other token.
std::optional<std::int32_t> ParseNumberToken(std::string_view token);
