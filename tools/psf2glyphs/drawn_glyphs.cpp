/*
 * Reads glyph pictures line by line, switching between two states: looking for a header, or
 * filling the last glyph's rows. A header appends a glyph with no rows, and the following lines
 * belong to it until it has as many rows as its height. Malformed input throws, so a caller gets
 * the whole list or nothing.
 */
#include "tools/psf2glyphs/drawn_glyphs.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

std::vector<DrawnGlyph> ReadDrawnGlyphs(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);

    std::vector<DrawnGlyph> glyphs;
    std::string line;
    int lineNumber = 0;
    auto bad = [&](const std::string& why) {
        return std::runtime_error(path + ":" + std::to_string(lineNumber) + ": " + why);
    };
    auto inPicture = [&] {
        return !glyphs.empty() &&
               glyphs.back().rows.size() < static_cast<std::size_t>(glyphs.back().height);
    };

    while (std::getline(in, line)) {
        ++lineNumber;
        // This comes before the test for blank lines and # comments, so neither may stand inside a
        // picture.
        if (inPicture()) {
            if (line.size() != 8 || line.find_first_not_of("X.") != std::string::npos)
                throw bad("expected a row of eight X or . characters");
            std::uint8_t row = 0;
            for (char pixel : line)
                row = static_cast<std::uint8_t>((row << 1) | (pixel == 'X'));
            glyphs.back().rows.push_back(row);
            continue;
        }
        if (line.empty() || line[0] == '#') continue;

        std::istringstream header(line);
        std::string code;
        DrawnGlyph glyph;
        if (!(header >> code >> glyph.height) || code.size() < 3 || code.compare(0, 2, "U+") != 0)
            throw bad("expected \"U+XXXX HEIGHT name\"");
        std::size_t used = 0;
        try {
            glyph.unicode = static_cast<char32_t>(std::stoul(code.substr(2), &used, 16));
        } catch (const std::exception&) {
            // Zero cannot equal the digit count, which is at least 1, so the test below rejects
            // the code. It also catches trailing junk: U+41Z uses 2 of 3 characters.
            used = 0;
        }
        if (used != code.size() - 2) throw bad("bad character code " + code);
        if (glyph.height != 8 && glyph.height != 16) throw bad("height must be 8 or 16");
        glyphs.push_back(glyph);
    }
    if (inPicture()) throw bad("picture cut short");
    return glyphs;
}
