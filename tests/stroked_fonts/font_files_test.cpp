// The font files the build writes: loading, coverage of the program's texts, composed accents
// and how the program's screens lay out in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "platform/cp850.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/stroked_font.h"
#include "tests/stroked_fonts/font_test_files.h"

namespace {

// ADD_FAILURE marks the test failed but does not leave it, and value_or then hands back a default
// font instead of reading an empty optional. The caller's loop can so go on to the other files.
StrokedFont BuiltFont(const char* name) {
    std::optional<StrokedFont> font = ParseStrokedFont(BuiltFontBytes(name));
    if (!font) ADD_FAILURE() << name << " does not parse";
    return font.value_or(StrokedFont{});
}

// Every text the program shows, on the console or on the graphics screen (UTF-8 here).
constexpr const char* kTexts[] = {
    "CPU 8088",
    "CPU 80186",
    "CPU 80280",
    "CPU 80386",
    "CPU 80486",
    "CPU Desconhecido",
    "BrimVOLT -> Uma cópia do PRAXU.",
    "Numero Incorreto.",
    "Não Sabes LER!!!!!",
    "\"Jogador1 Benceu.\"",
    "\"Jogador2 Benceu.\"",
    "\"Jogador3 Benceu.\"",
    "\"Jogador4 Benceu.\"",
    "\"Morreram todos.\"",
    "Escreva o numero de jogadores(2,3 ou 4):",
    "(5) Para Sair",
    "(6) Instruções",
    "Este jogo não é recomendado a quem sofra de coração",
    "MORTE AO ZEBO KRANT",
    "Adapatação de Tavesk-Ware®",
    "╔═╗║╚╝",
    "Esperai pela Brim, que a Brim espera por vós",
    "BOLINA DESEJADA PARA JOGAR........",
    "BRIMvolt  VALOREs INTEIROS PARA A BOLINA",
    "QUANTo MAIS BOLINA MENOR O BALOR",
    "DESLIGUA O CAPSLOCK SEU MONGA",
    "TECLAS BRIM1 - CIMA E, BAIXO D, ESQ. S, DIR. F, SPEED Q, TRAVA A",
    "TECLAS BRIM2 - CIMA 8, BAIXO 5, ESQ. 4, DIR. 6, SPEED 0, TRAVA ., (KEYPAD)",
    "TECLAS BRIM3 -CURSOR PARA DIRECCIONAR, INSERT BOLINA, HOME TRABA",
    "TECLAS BRIM4 - CIMA I, BAIXO K, ESQ. J, DIR. L, SPEED ,, TRAVA M",
    "Runtime error  at .",
    "BGI Error: Graphics not initialized (use InitGraph)",
    "^C",
};

// The character must already be in CP850, and only its first byte is used; at(0) throws on an
// empty string. The cast matters where char is signed: "ó" is code 162 but would index the table
// at -94. The result refers into `font`, which must outlive it.
const StrokedGlyph& Glyph(const StrokedFont& font, std::string_view oneChar) {
    return font.glyphs[static_cast<unsigned char>(oneChar.at(0))];
}

// Starts inside out, so that the first line measured replaces all four edges. With no lines left
// stays greater than right.
struct Extent {
    int left = 1 << 20, top = 1 << 20, right = -(1 << 20), bottom = -(1 << 20);
};

Extent Drawn(const std::vector<StrokedLine>& lines) {
    Extent e;
    // A stroke may run in any direction, so both ends count for every edge. The edges are pixels
    // that are drawn, not one past them.
    for (const StrokedLine& l : lines) {
        e.left = std::min({e.left, l.x1, l.x2});
        e.right = std::max({e.right, l.x1, l.x2});
        e.top = std::min({e.top, l.y1, l.y2});
        e.bottom = std::max({e.bottom, l.y1, l.y2});
    }
    return e;
}

// The lines of `text` drawn at (x, y), centred both ways as the program's screens draw it.
std::vector<StrokedLine> Centred(const StrokedFont& font, std::string_view text, int size, int x,
                                 int y) {
    // StrokedTextOrigin turns the centre point into the left origin and baseline that
    // StrokedTextLines expects. Both calls need the same size, or the text is centred for one
    // width and drawn at another.
    int originX = 0, baseline = 0;
    StrokedTextOrigin(font, text, size, x, y, kCenterText, kCenterText, originX, baseline);
    return StrokedTextLines(font, originX, baseline, text, size);
}

// The edges are inclusive: column 639 and row 479 are the last that pass.
bool OnScreen(const Extent& e) {
    return e.left >= 0 && e.top >= 0 && e.right < 640 && e.bottom < 480;
}

TEST(StrokedFontFiles, EachFontIsReadOnceFromTheCurrentDirectory) {
    std::array<const StrokedFont*, 3> loaded{};
    {
        // The current directory belongs to the whole process. It is put back before the assertions
        // below, since a failing ASSERT leaves the test at once and later tests would run in the
        // wrong folder.
        std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(BRIM_BIN_DIR);
        for (int font = 1; font <= 3; ++font)
            loaded[font - 1] = LoadStrokedFont(font);
        std::filesystem::current_path(previous);
    }
    for (const StrokedFont* font : loaded)
        ASSERT_NE(font, nullptr);
    EXPECT_NE(loaded[0], loaded[1]);
    EXPECT_NE(loaded[1], loaded[2]);

    ScratchDirectory elsewhere;  // no font files here: the fonts must come from the first read
    // The same address as before shows that the font already loaded is handed out again. This
    // works only after the loads above; a first load from the scratch folder would find no file.
    for (int font = 1; font <= 3; ++font)
        EXPECT_EQ(LoadStrokedFont(font), loaded[font - 1]);
    // The neighbours of the range 1 to 3, and a negative number.
    for (int notStroked : {0, 4, -1})
        EXPECT_EQ(LoadStrokedFont(notStroked), nullptr);
}

TEST(StrokedFontFiles, EveryCharacterOfTheProgramsTextsIsDrawnInEveryFont) {
    for (const char* name : kFontFileNames) {
        StrokedFont font = BuiltFont(name);
        // Glyphs are indexed by CP850 code, so each text is converted first; in UTF-8 "ó" would be
        // two bytes and check two unrelated glyphs.
        for (const char* utf8 : kTexts)
            for (char c : cp850::FromUtf8(utf8)) {
                const int code = static_cast<unsigned char>(c);
                const StrokedGlyph& glyph = font.glyphs[static_cast<std::size_t>(code)];
                EXPECT_GT(glyph.advance, 0) << name << " code " << code;
                // A space has nothing to draw, but the check above still requires it to advance.
                EXPECT_TRUE(c == ' ' || !glyph.strokes.empty())
                    << name << " code " << code << " in \"" << utf8 << "\"";
            }
    }
}

// An accented letter is its base letter, stroke for stroke, plus marks wholly above the letter
// (or, for the cedilla, below the baseline).
TEST(StrokedFontFiles, AccentedLettersAreTheBaseLetterPlusTheirMark) {
    struct Case {
        const char* accented;  // UTF-8
        const char* base;
        bool below;
    };
    // "í" is compared with the dotless "ı" because the accent takes the place of the dot. With "i"
    // as the base, the dot would be looked for in the accented letter too.
    const Case cases[] = {
        {"ó", "o", false}, {"ã", "a", false}, {"õ", "o", false}, {"é", "e", false},
        {"ê", "e", false}, {"á", "a", false}, {"í", "ı", false}, {"ú", "u", false},
        {"ç", "c", true},  {"Ç", "C", true},  {"Ã", "A", false}, {"É", "E", false},
        {"Ó", "O", false}, {"ü", "u", false}, {"Å", "A", false}, {"ñ", "n", false},
    };
    for (const char* name : kFontFileNames) {
        StrokedFont font = BuiltFont(name);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.accented);
            const StrokedGlyph& accented = Glyph(font, cp850::FromUtf8(c.accented));
            const StrokedGlyph& base = Glyph(font, cp850::FromUtf8(c.base));
            // Fatal, because the loop below indexes the accented strokes by the base's count. It
            // also makes sure that at least one stroke is left over as the mark. The point counts
            // are asserted for the same reason.
            ASSERT_GT(accented.strokes.size(), base.strokes.size());
            EXPECT_EQ(accented.advance, base.advance);
            // y grows downwards from the baseline at 0, so the smallest y is the highest point. If
            // a base reaches -14, a mark point at -15 passes and one at -14 fails.
            int baseTop = 0;
            for (std::size_t i = 0; i < base.strokes.size(); ++i) {
                ASSERT_EQ(accented.strokes[i].size(), base.strokes[i].size());
                for (std::size_t k = 0; k < base.strokes[i].size(); ++k) {
                    EXPECT_EQ(accented.strokes[i][k].x, base.strokes[i][k].x);
                    EXPECT_EQ(accented.strokes[i][k].y, base.strokes[i][k].y);
                    baseTop = std::min(baseTop, base.strokes[i][k].y);
                }
            }
            // What follows the base's strokes is the mark. The font must therefore store the base
            // letter first; the same strokes in another order fail above.
            for (std::size_t i = base.strokes.size(); i < accented.strokes.size(); ++i)
                for (StrokedPoint p : accented.strokes[i])
                    EXPECT_TRUE(c.below ? p.y >= 0 : p.y < baseTop) << p.x << "," << p.y;
        }
    }
}

// An unused code leaves a gap as wide as a space, so a stray control code in a text neither draws
// nor makes the next letters overlap.
TEST(StrokedFontFiles, CodesWithoutAGlyphDrawNothingAndAdvanceBySpace) {
    for (const char* name : kFontFileNames) {
        StrokedFont font = BuiltFont(name);
        for (int code : {0, 1, 2, 15, 31, 127}) {
            const StrokedGlyph& glyph = font.glyphs[static_cast<std::size_t>(code)];
            EXPECT_TRUE(glyph.strokes.empty()) << name << " code " << code;
            EXPECT_EQ(glyph.advance, font.glyphs[' '].advance) << name << " code " << code;
        }
    }
}

TEST(StrokedFontFiles, TheMenuTitleFitsOnTheTopRowsInEveryFont) {
    static constexpr cp850::Cp850Text title{"BrimVOLT -> Uma cópia do PRAXU."};
    for (const char* name : kFontFileNames) {
        StrokedFont font = BuiltFont(name);
        // Centring on row 6 leaves only six rows above the middle. Capitals 12 pixels tall would
        // just reach row 0, so a taller font fails OnScreen at the top first.
        Extent e = Drawn(Centred(font, title, 0, 329, 6));
        EXPECT_TRUE(OnScreen(e)) << name << ": " << e.left << "," << e.top << " to " << e.right
                                 << "," << e.bottom;
        EXPECT_LE(e.bottom, 24) << name;
    }
}

TEST(StrokedFontFiles, TriplexScreenTextsAreCentredOnTheirPointAndStayApart) {
    StrokedFont triplex = BuiltFont("TRIP.CHR");
    // Only this text has a letter outside ASCII and needs converting; the others have the same
    // bytes in CP850. It is static, so the view kept in the table stays valid.
    static constexpr cp850::Cp850Text nao{"Não Sabes LER!!!!!"};
    struct Case {
        std::string_view text;
        int size, x, y;
    };
    const Case cases[] = {
        {"CPU Desconhecido", 5, 320, 100},
        {"Numero Incorreto.", 6, 320, 200},
        {nao, 6, 320, 239},
        {"\"Jogador1 Benceu.\"", 6, 320, 240},
        {"\"Morreram todos.\"", 6, 320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        Extent e = Drawn(Centred(triplex, c.text, c.size, c.x, c.y));
        EXPECT_TRUE(OnScreen(e));
        // The origin is centred by the sum of the advances, while this measures the strokes. Blank
        // space at the sides of the first and last glyph can shift the middle slightly, hence the
        // tolerance. Dividing by 2.0 keeps the half pixel of an odd sum.
        EXPECT_NEAR((e.left + e.right) / 2.0, c.x, 3.0);
        EXPECT_GE(StrokedCapHeight(triplex, c.size), 14);  // readable at a glance
    }
    // The two complaint lines do not run into each other.
    Extent first = Drawn(Centred(triplex, "Numero Incorreto.", 6, 320, 200));
    Extent second = Drawn(Centred(triplex, nao, 6, 320, 239));
    // The centres are 39 rows apart. The comparison is strict, so even one shared row counts as
    // running together.
    EXPECT_LT(first.bottom, second.top);
}

}  // namespace
