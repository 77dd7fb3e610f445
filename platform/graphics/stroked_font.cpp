// Loading the stroked font files through the host, once per font.
#include "platform/graphics/stroked_font.h"

#include "platform/host.h"

namespace {

// Font number n is at index n - 1.
constexpr std::array<const char*, 3> kFontFiles = {"TRIP.CHR", "LITT.CHR", "SANS.CHR"};

// What each font's one load attempt gave.
struct StrokedFontCache {
    // Kept apart from the fonts because an empty optional alone could not tell a failed load from
    // one not yet tried.
    std::array<bool, 3> tried{};
    std::array<std::optional<StrokedFont>, 3> fonts;
};

StrokedFontCache strokedFontCache;

}  // namespace

std::optional<StrokedFont> ReadStrokedFontFile(const std::string& name) {
    std::optional<std::vector<std::uint8_t>> bytes = host::ReadFile(name);
    if (!bytes) return std::nullopt;
    return ParseStrokedFont(*bytes);
}

const StrokedFont* LoadStrokedFont(int font) {
    if (font < 1 || font > 3) return nullptr;
    std::size_t index = static_cast<std::size_t>(font - 1);
    if (!strokedFontCache.tried[index]) {
        // Set whatever the read gives, so a missing file is not looked for again.
        strokedFontCache.tried[index] = true;
        strokedFontCache.fonts[index] = ReadStrokedFontFile(kFontFiles[index]);
    }
    const std::optional<StrokedFont>& loaded = strokedFontCache.fonts[index];
    // The pointer refers into the cache, whose entry is not assigned again after its one attempt.
    return loaded ? &*loaded : nullptr;
}
