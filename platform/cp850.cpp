/*
 * Converts text between UTF-8 and single-byte code page 850, going through Unicode code points in
 * both directions.
 */
#include "platform/cp850.h"

namespace cp850 {

std::string FromUtf8(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        // DecodeUtf8 advances `i`, as the loop has no step of its own. A character without a code
        // page byte becomes '?'.
        int b = FromUnicode(DecodeUtf8(utf8, i));
        out.push_back(static_cast<char>(b < 0 ? '?' : b));
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t c) {
    auto put = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        // For example, E9h becomes the bytes C3h A9h.
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

std::string ToUtf8(std::string_view bytes) {
    std::string out;
    for (char b : bytes)
        AppendUtf8(out, kUnicode[static_cast<unsigned char>(b)]);
    return out;
}

}  // namespace cp850
