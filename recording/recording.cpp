#include "recording/recording.h"

#include <cstdio>

namespace recording {

bool ParseTimeOfDay(std::string_view text, std::uint32_t& hundredths) {
    // HH:MM:SS, then optionally .hh: digits only, two to a field.
    auto field = [&](std::size_t at, unsigned& value) {
        if (at + 2 > text.size()) return false;
        const char a = text[at], b = text[at + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return false;
        value = static_cast<unsigned>((a - '0') * 10 + (b - '0'));
        return true;
    };
    unsigned h = 0, m = 0, s = 0, c = 0;
    if (text.size() != 8 && text.size() != 11) return false;
    if (!field(0, h) || text[2] != ':' || !field(3, m) || text[5] != ':' || !field(6, s))
        return false;
    if (text.size() == 11 && (text[8] != '.' || !field(9, c))) return false;
    if (h > 23 || m > 59 || s > 59) return false;
    hundredths = ((h * 60 + m) * 60 + s) * 100 + c;
    return true;
}

std::string FormatTimeOfDay(std::uint32_t hundredths) {
    // By hand rather than by printf, which would be the browser build's only user of it.
    const std::uint32_t fields[] = {hundredths / 360000 % 24, hundredths / 6000 % 60,
                                    hundredths / 100 % 60, hundredths % 100};
    std::string text;
    for (const std::uint32_t field : fields) {
        if (!text.empty()) text += text.size() == 8 ? '.' : ':';
        text += static_cast<char>('0' + field / 10);
        text += static_cast<char>('0' + field % 10);
    }
    return text;
}

}  // namespace recording
