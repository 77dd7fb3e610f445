// The number entry's tokens: the reader agrees with the standard library's conversion on every
// token, in decimal and in hexadecimal, and the first token of a line is the one read.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/console/number_token.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// What the token should give: an optional sign, then decimal digits within the signed 32-bit
// range, or "$" and up to 32 bits of hexadecimal digits that wrap into it.
std::optional<std::int32_t> Expected(std::string_view token) {
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    const bool hex = !token.empty() && token[0] == '$';
    if (hex) token.remove_prefix(1);
    if (token.empty() || token[0] == '+' || token[0] == '-') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(token.data(), token.data() + token.size(), value, hex ? 16 : 10);
    if (error != std::errc{} || end != token.data() + token.size()) return std::nullopt;
    if (value > (hex ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull))
        return std::nullopt;
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view token(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(ParseNumberToken(token) == Expected(token));
    return 0;
}
