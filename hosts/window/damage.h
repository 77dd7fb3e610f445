// Which parts of the monitor picture changed: per picture row, the columns that did.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/devices/video.h"

namespace window {

struct Damage {
    struct Span {
        std::int16_t from = 0, to = 0;  // columns [from, to); empty when from >= to
    };
    std::array<Span, pc::kScreenHeight> rows{};  // the text picture's 400 rows fit too
    bool any = false;

    void Add(int row, int from, int to) {
        if (row < 0 || row >= pc::kScreenHeight || from >= to) return;
        Span& span = rows[static_cast<std::size_t>(row)];
        if (span.from >= span.to) {
            span = {static_cast<std::int16_t>(from), static_cast<std::int16_t>(to)};
        } else {
            span.from = std::min<std::int16_t>(span.from, static_cast<std::int16_t>(from));
            span.to = std::max<std::int16_t>(span.to, static_cast<std::int16_t>(to));
        }
        any = true;
    }
    void AddRect(int x, int y, int width, int height) {
        for (int row = y; row < y + height; ++row)
            Add(row, x, x + width);
    }
    void AddAll() { AddRect(0, 0, pc::kScreenWidth, pc::kScreenHeight); }
    void AddFrom(const Damage& other) {
        if (!other.any) return;
        for (int row = 0; row < pc::kScreenHeight; ++row)
            Add(row, other.rows[static_cast<std::size_t>(row)].from,
                other.rows[static_cast<std::size_t>(row)].to);
    }
    void Clear() { *this = Damage{}; }
};

// The picture area of the text cell at `column`, `row` (from 0) of `video`'s text mode.
inline void AddTextCell(Damage& damage, const pc::Video& video, int column, int row) {
    damage.AddRect(column * 8, row * video.GlyphHeight(), 8, video.GlyphHeight());
}

}  // namespace window
