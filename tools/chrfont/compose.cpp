/*
 * Builds the code page 850 glyph set from a font's ASCII glyphs. Codes 32 to 126 are copied; each
 * code from 128 up is turned into its Unicode character and tried against the letter table, the
 * box table, Symbol and Block in that order, a later match replacing an earlier one. A Style goes
 * along with the calls to scale shapes to the font's cap height and to say how many parallel
 * copies an added stroke gets. Box and block characters get a style of weight 1. Coordinates have
 * y downwards from the baseline, so heights above it appear negated throughout.
 */
#include "tools/chrfont/compose.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "platform/cp850.h"

namespace chrfont {
namespace {

// Accent and symbol shapes are drawn for a cap height of 21 units (the Hershey designs) and
// scaled to the font's.
constexpr int kShapeCapHeight = 21;

// Measures of the target font in font units, with `weight` as the number of parallel copies of an
// added stroke.
struct Style {
    int capHeight;
    int xHeight;
    int weight;
    // Converts shape units to font units. Halves round away from zero, so Unit(-v) equals -Unit(v)
    // and mirrored shapes stay symmetric. With a cap height of 32, Unit(2) is 3.05 rounded to 3;
    // with 11, Unit(1) is 0.52 rounded to 1.
    int Unit(int v) const {
        return static_cast<int>(std::lround(static_cast<double>(v) * capHeight / kShapeCapHeight));
    }
    // A spacing or size: never less than one unit, whatever the rounding.
    int Step(int v) const { return std::max(1, Unit(v)); }
};

// Edges are the extreme point coordinates themselves, and `top` is the smaller y.
struct Box {
    int left, top, right, bottom;
};

// Starts from an inside-out box that the first point replaces on all four sides.
Box Bounds(const Glyph& glyph) {
    Box box{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
    for (const Stroke& stroke : glyph.strokes)
        for (Point p : stroke) {
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x);
            box.bottom = std::max(box.bottom, p.y);
        }
    // Still inside out means there were no points. A flat box on the baseline, as wide as the
    // advance, gives callers a usable middle instead of the huge starting values.
    if (box.left > box.right) box = {0, 0, glyph.advance, 0};
    return box;
}

// Works on its own copy and leaves the advance alone; a caller that widens the glyph must set the
// advance itself.
Glyph Moved(Glyph glyph, int dx, int dy) {
    for (Stroke& stroke : glyph.strokes)
        for (Point& p : stroke)
            p = {p.x + dx, p.y + dy};
    return glyph;
}

// Rounds to the nearest unit, so 7 at 3/5 becomes 4.2 and then 4.
int ScaleUnit(int v, int num, int den) {
    return static_cast<int>(std::lround(static_cast<double>(v) * num / den));
}

// Scales about the origin, so points on the baseline stay on it. The advance shrinks with the
// drawing.
Glyph Scaled(Glyph glyph, int num, int den) {
    for (Stroke& stroke : glyph.strokes)
        for (Point& p : stroke)
            p = {ScaleUnit(p.x, num, den), ScaleUnit(p.y, num, den)};
    glyph.advance = ScaleUnit(glyph.advance, num, den);
    return glyph;
}

// Adds strokes only; `to` keeps its advance, which the caller must extend if the added part lies
// beyond it.
void Append(Glyph& to, const Glyph& from) {
    to.strokes.insert(to.strokes.end(), from.strokes.begin(), from.strokes.end());
}

// Adds a stroke given in shape units around `anchor`, in `style.weight` copies.
void AddShape(Glyph& glyph, const Stroke& shape, Point anchor, const Style& style) {
    // The offset `k` is added after scaling, so the copies lie exactly one font unit apart at
    // every cap height and spread to the right of the anchor.
    for (int k = 0; k < style.weight; ++k) {
        Stroke stroke;
        for (Point p : shape)
            stroke.push_back({anchor.x + style.Unit(p.x) + k, anchor.y + style.Unit(p.y)});
        glyph.strokes.push_back(stroke);
    }
}

// Adds a stroke already in font units, in `style.weight` copies.
void AddLine(Glyph& glyph, const Stroke& line, const Style& style) {
    for (int k = 0; k < style.weight; ++k) {
        Stroke stroke;
        for (Point p : line)
            stroke.push_back({p.x + k, p.y});
        glyph.strokes.push_back(stroke);
    }
}

// A closed diamond two units across. Through AddShape it is scaled with the other marks; through
// AddLine it keeps this size in font units.
Stroke Dot(int x, int y) {
    return {{x - 1, y}, {x, y - 1}, {x + 1, y}, {x, y + 1}, {x - 1, y}};
}

Stroke Circle(double cx, double cy, double r, int segments) {
    Stroke stroke;
    // The last step comes back to angle zero and repeats the first point, which closes the
    // outline: 8 segments give 9 points.
    for (int i = 0; i <= segments; ++i) {
        double a = 2 * std::numbers::pi * i / segments;
        stroke.push_back({static_cast<int>(std::lround(cx + r * std::cos(a))),
                          static_cast<int>(std::lround(cy + r * std::sin(a)))});
    }
    return stroke;
}

// ---- Accented letters ----

enum class Accent {
    None,
    Acute,
    Grave,
    Circumflex,
    Tilde,
    Diaeresis,
    Ring,
    Macron,
    Cedilla,
    Slash,
    Bar
};

// Marks above the letter, in shape units: x around the letter's middle, y up from the mark's
// lowest point.
std::vector<Stroke> MarkAbove(Accent accent) {
    // Above the baseline y is negative, so marks run from 0 to negative values. Accents that are
    // not placed above the letter get an empty list; WithAccent handles those in cases of its own.
    switch (accent) {
        case Accent::Acute:
            return {{{-1, 0}, {2, -5}}};
        case Accent::Grave:
            return {{{1, 0}, {-2, -5}}};
        case Accent::Circumflex:
            return {{{-4, 0}, {0, -4}, {4, 0}}};
        case Accent::Tilde:
            return {{{-5, -1}, {-4, -3}, {-2, -4}, {2, -1}, {4, -2}, {5, -4}}};
        case Accent::Diaeresis:
            return {Dot(-3, -1), Dot(3, -1)};
        case Accent::Ring:
            return {{{-1, 0},
                     {1, 0},
                     {2, -1},
                     {2, -3},
                     {1, -4},
                     {-1, -4},
                     {-2, -3},
                     {-2, -1},
                     {-1, 0}}};
        case Accent::Macron:
            return {{{-4, -1}, {4, -1}}};
        default:
            return {};
    }
}

// The letter "i" without its dot: every stroke lying wholly above the x-height goes.
Glyph Dotless(const Glyph& i, const Style& style) {
    Glyph glyph = i;
    // The extra unit is a tolerance for stems that rise slightly over the x-height. With an
    // x-height of 14, a stroke goes only if all its points have y below -15; one point at -15
    // keeps it.
    std::erase_if(glyph.strokes, [&](const Stroke& stroke) {
        return std::all_of(stroke.begin(), stroke.end(),
                           [&](Point p) { return p.y < -style.xHeight - 1; });
    });
    return glyph;
}

// Adds the accent's strokes relative to `box`, which is passed in rather than measured so that an
// accent on its own can be placed around an imagined letter. The advance does not change, even
// where a mark reaches outside the letter.
Glyph WithAccent(Glyph glyph, Box box, Accent accent, const Style& style) {
    // The copies spread to the right, so the first one starts half the weight to the left. For a
    // box from 2 to 16 and weight 3 the middle is 8, and the copies at 8, 9 and 10 centre on 9.
    int middle = (box.left + box.right) / 2 - style.weight / 2;
    switch (accent) {
        case Accent::None:
            break;
        case Accent::Cedilla:
            // Hangs from the baseline, y = 0, and not from the box's bottom, which may dip below
            // it in round letters.
            AddShape(glyph, {{0, 0}, {0, 2}, {2, 3}, {2, 4}, {1, 5}, {-2, 5}}, {middle, 0}, style);
            break;
        case Accent::Slash:
            // Runs from lower left to upper right, overshooting the box on each side. The right
            // end is pulled in by weight - 1 so that the last copy, not the first, ends at the
            // intended overshoot.
            AddLine(glyph,
                    {{box.left - style.Unit(1), box.bottom + style.Unit(1)},
                     {box.right + style.Unit(1) - style.weight + 1, box.top - style.Unit(1)}},
                    style);
            break;
        case Accent::Bar: {
            // Crosses the left side of the letter at half height. Its length comes from the cap
            // height and not from the letter's width.
            int y = (box.top + box.bottom) / 2;
            AddLine(glyph, {{box.left - style.Unit(1), y}, {box.left + style.Unit(7), y}}, style);
            break;
        }
        default:
            // The mark's zero line lies Unit(2) above the box. With a cap height of 21 and a
            // letter top of -14, an acute runs from y = -16 up to -21.
            for (const Stroke& mark : MarkAbove(accent))
                AddShape(glyph, mark, {middle, box.top - style.Unit(2)}, style);
    }
    return glyph;
}

// One accented character as a base letter of the source font plus a single accent.
struct LetterRecipe {
    char32_t code;
    char base;  // ' ' for an accent on its own; "i" always loses its dot
    Accent accent;
};

// Searched from end to end for each code without stopping at a match, so order has no effect while
// every character is listed once. With a duplicate, the later entry would win.
constexpr LetterRecipe kLetters[] = {
    {U'Ç', 'C', Accent::Cedilla},    {U'ü', 'u', Accent::Diaeresis},
    {U'é', 'e', Accent::Acute},      {U'â', 'a', Accent::Circumflex},
    {U'ä', 'a', Accent::Diaeresis},  {U'à', 'a', Accent::Grave},
    {U'å', 'a', Accent::Ring},       {U'ç', 'c', Accent::Cedilla},
    {U'ê', 'e', Accent::Circumflex}, {U'ë', 'e', Accent::Diaeresis},
    {U'è', 'e', Accent::Grave},      {U'ï', 'i', Accent::Diaeresis},
    {U'î', 'i', Accent::Circumflex}, {U'ì', 'i', Accent::Grave},
    {U'Ä', 'A', Accent::Diaeresis},  {U'Å', 'A', Accent::Ring},
    {U'É', 'E', Accent::Acute},      {U'ô', 'o', Accent::Circumflex},
    {U'ö', 'o', Accent::Diaeresis},  {U'ò', 'o', Accent::Grave},
    {U'û', 'u', Accent::Circumflex}, {U'ù', 'u', Accent::Grave},
    {U'ÿ', 'y', Accent::Diaeresis},  {U'Ö', 'O', Accent::Diaeresis},
    {U'Ü', 'U', Accent::Diaeresis},  {U'ø', 'o', Accent::Slash},
    {U'Ø', 'O', Accent::Slash},      {U'á', 'a', Accent::Acute},
    {U'í', 'i', Accent::Acute},      {U'ó', 'o', Accent::Acute},
    {U'ú', 'u', Accent::Acute},      {U'ñ', 'n', Accent::Tilde},
    {U'Ñ', 'N', Accent::Tilde},      {U'Á', 'A', Accent::Acute},
    {U'Â', 'A', Accent::Circumflex}, {U'À', 'A', Accent::Grave},
    {U'ã', 'a', Accent::Tilde},      {U'Ã', 'A', Accent::Tilde},
    {U'Ð', 'D', Accent::Bar},        {U'Ê', 'E', Accent::Circumflex},
    {U'Ë', 'E', Accent::Diaeresis},  {U'È', 'E', Accent::Grave},
    {U'ı', 'i', Accent::None},       {U'Í', 'I', Accent::Acute},
    {U'Î', 'I', Accent::Circumflex}, {U'Ï', 'I', Accent::Diaeresis},
    {U'Ì', 'I', Accent::Grave},      {U'Ó', 'O', Accent::Acute},
    {U'Ô', 'O', Accent::Circumflex}, {U'Ò', 'O', Accent::Grave},
    {U'õ', 'o', Accent::Tilde},      {U'Õ', 'O', Accent::Tilde},
    {U'Ú', 'U', Accent::Acute},      {U'Û', 'U', Accent::Circumflex},
    {U'Ù', 'U', Accent::Grave},      {U'ý', 'y', Accent::Acute},
    {U'Ý', 'Y', Accent::Acute},      {U'´', ' ', Accent::Acute},
    {U'¨', ' ', Accent::Diaeresis},  {U'¸', ' ', Accent::Cedilla},
    {U'¯', ' ', Accent::Macron},
};

Glyph Letter(const SourceFont& font, const LetterRecipe& recipe, const Style& style) {
    // A lone accent is placed as if over a letter as wide as the advance of "o" and reaching from
    // the baseline to the x-height, so it sits about where it does on small letters.
    if (recipe.base == ' ') {
        Glyph blank{true, Ascii(font, 'o').advance, {}};
        return WithAccent(blank, {0, -style.xHeight, blank.advance, 0}, recipe.accent, style);
    }
    Glyph base = Ascii(font, recipe.base);
    // The dot must go before Bounds measures the letter; otherwise the accent would be placed
    // above the missing dot.
    if (recipe.base == 'i') base = Dotless(base, style);
    return WithAccent(base, Bounds(base), recipe.accent, style);
}

// ---- Symbols ----

// A glyph shrunk to 3/5 and raised so its top meets the cap height: ordinals, superscripts.
Glyph Raised(const Glyph& glyph, const Style& style) {
    // Measuring after scaling makes the top meet the cap height exactly despite rounding. With a
    // cap height of 21, a digit's top of -21 scales to -13, so the glyph moves by -8 and its foot
    // ends at -8.
    Glyph small = Scaled(glyph, 3, 5);
    return Moved(small, 0, -style.capHeight - Bounds(small).top);
}

// The line lies below the lowest point of the drawing, so it follows a raised glyph upwards. Its
// right end allows for the width of the parallel copies.
Glyph Underlined(Glyph glyph, const Style& style) {
    Box box = Bounds(glyph);
    int y = box.bottom + style.Unit(3);
    AddLine(glyph, {{box.left, y}, {box.right - style.weight + 1, y}}, style);
    return glyph;
}

// The raised numerator comes first and the denominator starts at its advance, standing on the
// baseline. Two digits of advance 20 shrink to 12 each, giving 24 in all with the bar centred on x
// = 12.
Glyph Fraction(const SourceFont& font, char top, char bottom, const Style& style) {
    Glyph glyph = Raised(Ascii(font, top), style);
    Glyph denominator = Scaled(Ascii(font, bottom), 3, 5);
    int split = glyph.advance;
    Append(glyph, Moved(denominator, split, 0));
    glyph.advance = split + denominator.advance;
    AddLine(glyph,
            {{split - style.Unit(3), style.Unit(1)}, {split + style.Unit(3), -style.capHeight}},
            style);
    return glyph;
}

// A half turn: x is mirrored within the advance and y between the baseline and the cap height,
// then everything drops by Unit(4). With a cap height of 21, y = -21 lands on 4 and y = 0 on -17.
Glyph Inverted(const Glyph& glyph, const Style& style) {
    Glyph turned = glyph;
    for (Stroke& stroke : turned.strokes)
        for (Point& p : stroke)
            p = {glyph.advance - p.x, -style.capHeight - p.y + style.Unit(4)};
    return turned;
}

// Two chevrons, each 4 shape units wide, start at 3 and 8, so the drawing ends at 12 of the 16
// units of advance before the parallel copies are added.
Glyph Guillemets(bool pointingLeft, const Style& style) {
    Glyph glyph{true, style.Unit(16), {}};
    int top = -style.xHeight + style.Unit(2), middle = -style.xHeight / 2, bottom = -style.Unit(2);
    for (int x : {style.Unit(3), style.Unit(8)}) {
        // Only the roles of the two x positions swap with the direction; both chevrons occupy the
        // same columns either way.
        int tip = pointingLeft ? x : x + style.Unit(4), back = pointingLeft ? x + style.Unit(4) : x;
        AddLine(glyph, {{back, top}, {tip, middle}, {back, bottom}}, style);
    }
    return glyph;
}

Glyph Circled(const Glyph& letter, const Style& style) {
    // With a cap height of 21 the radius is 10 + 2 = 12 and the centre is at x = 14, which gives
    // an advance of 28 with equal margins. The circle is drawn once, whatever the weight.
    int radius = style.capHeight / 2 + style.Unit(2);
    int cx = radius + style.Unit(2), cy = -style.capHeight / 2;
    Glyph glyph{true, 2 * cx, {}};
    glyph.strokes.push_back(Circle(cx, cy, radius, 20));
    Glyph inner = Scaled(letter, 1, 2);
    Box box = Bounds(inner);
    // Centres the letter by its drawn extent and not by its advance, so uneven bearings do not
    // push it off the middle of the circle.
    Append(glyph, Moved(inner, cx - (box.left + box.right) / 2, cy - (box.top + box.bottom) / 2));
    return glyph;
}

// Every symbol we draw, by its Unicode character.
std::optional<Glyph> Symbol(const SourceFont& font, char32_t code, const Style& style) {
    auto u = [&](int v) { return style.Unit(v); };
    auto box = [&](char c) { return Bounds(Ascii(font, c)); };
    Glyph glyph;
    switch (code) {
        case U'ª':
            return Underlined(Raised(Ascii(font, 'a'), style), style);
        case U'º':
            return Underlined(Raised(Ascii(font, 'o'), style), style);
        case U'¹':
            return Raised(Ascii(font, '1'), style);
        case U'²':
            return Raised(Ascii(font, '2'), style);
        case U'³':
            return Raised(Ascii(font, '3'), style);
        case U'½':
            return Fraction(font, '1', '2', style);
        case U'¼':
            return Fraction(font, '1', '4', style);
        case U'¾':
            return Fraction(font, '3', '4', style);
        case U'¡':
            return Inverted(Ascii(font, '!'), style);
        case U'¿':
            return Inverted(Ascii(font, '?'), style);
        case U'«':
            return Guillemets(true, style);
        case U'»':
            return Guillemets(false, style);
        case U'©':
            return Circled(Ascii(font, 'C'), style);
        case U'®':
            return Circled(Ascii(font, 'R'), style);
        // A soft hyphen is drawn as a visible hyphen, and the no-break space below takes the
        // ordinary space's glyph.
        case U'\u00AD':
            return Ascii(font, '-');
        case U'\u00A0':
            return Ascii(font, ' ');
        case U'¬':
            glyph = {true, u(18), {}};
            AddLine(glyph, {{u(3), -u(10)}, {u(15), -u(10)}, {u(15), -u(5)}}, style);
            return glyph;
        // Drawn afresh as two halves with a gap of u(2) on either side of the middle, spanning the
        // same height and advance as "|".
        case U'¦': {
            Box bar = box('|');
            int x = (bar.left + bar.right) / 2, middle = (bar.top + bar.bottom) / 2;
            glyph = {true, Ascii(font, '|').advance, {}};
            AddLine(glyph, {{x, bar.top}, {x, middle - u(2)}}, style);
            AddLine(glyph, {{x, middle + u(2)}, {x, bar.bottom}}, style);
            return glyph;
        }
        case U'±': {
            // The plus rises by u(3) and the bar goes u(3) below its new bottom, so the bar lies
            // where the plus originally ended.
            glyph = Moved(Ascii(font, '+'), 0, -u(3));
            Box plus = Bounds(glyph);
            AddLine(glyph, {{plus.left, plus.bottom + u(3)}, {plus.right, plus.bottom + u(3)}},
                    style);
            return glyph;
        }
        case U'×': {
            Box plus = box('+');
            glyph = {true, Ascii(font, '+').advance, {}};
            // Insetting the plus's box keeps the diagonals, which run corner to corner, from
            // looking larger than the plus itself.
            int l = plus.left + u(2), t = plus.top + u(2), r = plus.right - u(2),
                b = plus.bottom - u(2);
            AddLine(glyph, {{l, t}, {r, b}}, style);
            AddLine(glyph, {{r, t}, {l, b}}, style);
            return glyph;
        }
        case U'÷': {
            glyph = Ascii(font, '-');
            Box bar = box('-');
            int x = (bar.left + bar.right) / 2, y = (bar.top + bar.bottom) / 2;
            AddLine(glyph, Dot(x, y - u(5)), style);
            AddLine(glyph, Dot(x, y + u(5)), style);
            return glyph;
        }
        case U'°':
            glyph = {true, u(10), {}};
            // The centre is one radius below the cap height, so the ring's top touches it.
            AddLine(glyph, Circle(u(5), -style.capHeight + u(3), u(3), 8), style);
            return glyph;
        case U'·':
            glyph = {true, Ascii(font, '.').advance, {}};
            AddLine(glyph, Dot(glyph.advance / 2, -style.xHeight / 2), style);
            return glyph;
        case U'‗':
            glyph = {true, Ascii(font, '_').advance, {}};
            // The lines run the full advance, from 0 to its end, so that repeated characters join
            // into unbroken rules.
            AddLine(glyph, {{0, u(4)}, {glyph.advance, u(4)}}, style);
            AddLine(glyph, {{0, u(7)}, {glyph.advance, u(7)}}, style);
            return glyph;
        case U'¢': {
            glyph = Ascii(font, 'c');
            Box c = box('c');
            int x = (c.left + c.right) / 2;
            AddLine(glyph, {{x, -style.xHeight - u(3)}, {x, u(3)}}, style);
            return glyph;
        }
        case U'¥': {
            glyph = Ascii(font, 'Y');
            Box y = box('Y');
            int x = (y.left + y.right) / 2;
            // The levels are heights above the baseline, hence the negation when they become y
            // values.
            for (int level : {u(8), u(4)})
                AddLine(glyph, {{x - u(5), -level}, {x + u(5), -level}}, style);
            return glyph;
        }
        case U'¤': {
            glyph = {true, u(16), {}};
            // `r` is the ring's radius and `t` the reach of the four arms. On a diagonal each
            // coordinate is about 7/10 of the distance, so t = 7 gives 49 / 10 = 4. Multiplying
            // before dividing keeps that precision, and truncation towards zero keeps all four
            // arms alike.
            int cx = u(8), cy = -style.capHeight / 2, r = u(4), t = u(7);
            AddLine(glyph, Circle(cx, cy, r, 12), style);
            for (int sx : {-1, 1})
                for (int sy : {-1, 1})
                    AddLine(glyph,
                            {{cx + sx * u(3), cy + sy * u(3)},
                             {cx + sx * t * 7 / 10, cy + sy * t * 7 / 10}},
                            style);
            return glyph;
        }
        case U'µ': {
            glyph = Ascii(font, 'u');
            Box b = box('u');
            // Adds the descending stem along the left edge of "u", from the x-height to u(7) below
            // the baseline.
            AddLine(glyph, {{b.left, -style.xHeight}, {b.left, u(7)}}, style);
            return glyph;
        }
        case U'æ':
        case U'Æ': {
            bool capital = code == U'Æ';
            glyph = Ascii(font, capital ? 'A' : 'a');
            int overlap = u(capital ? 7 : 4);
            const Glyph& e = Ascii(font, capital ? 'E' : 'e');
            // The second letter must be placed before the advance grows, since its position is
            // taken from the first letter's advance. With advances of 18 and 19 and an overlap of
            // 7 it starts at 11, and the total becomes 30.
            Append(glyph, Moved(e, glyph.advance - overlap, 0));
            glyph.advance += e.advance - overlap;
            return glyph;
        }
        default:
            // No value tells the caller to keep whatever the letter or box table has already
            // produced.
            return std::nullopt;
    }
}

// ---- Box drawing ----

struct BoxRecipe {
    char32_t code;
    int up, down, left, right;  // 0 none, 1 single line, 2 double line
};

// Within each recipe the arms are all single or all double. BoxGlyph picks one way of drawing from
// the largest value, so a mixed recipe would come out with every arm double.
constexpr BoxRecipe kBoxes[] = {
    {U'│', 1, 1, 0, 0}, {U'┤', 1, 1, 1, 0}, {U'╣', 2, 2, 2, 0}, {U'║', 2, 2, 0, 0},
    {U'╗', 0, 2, 2, 0}, {U'╝', 2, 0, 2, 0}, {U'┐', 0, 1, 1, 0}, {U'└', 1, 0, 0, 1},
    {U'┴', 1, 0, 1, 1}, {U'┬', 0, 1, 1, 1}, {U'├', 1, 1, 0, 1}, {U'─', 0, 0, 1, 1},
    {U'┼', 1, 1, 1, 1}, {U'╚', 2, 0, 0, 2}, {U'╔', 0, 2, 0, 2}, {U'╩', 2, 0, 2, 2},
    {U'╦', 0, 2, 2, 2}, {U'╠', 2, 2, 0, 2}, {U'═', 0, 0, 2, 2}, {U'╬', 2, 2, 2, 2},
    {U'┘', 1, 0, 1, 0}, {U'┌', 0, 1, 0, 1},
};

// The cell that box characters fill, so that neighbours join: the advance of "H" across, and a
// height centred on the middle of the capitals.
struct Cell {
    // The left edge is 0, so `right` serves as the advance too; `cx` and `cy` are where the arms
    // meet.
    int left, top, right, bottom, cx, cy;
};

Cell BoxCell(const SourceFont& font, const Style& style) {
    int width = Ascii(font, 'H').advance;
    // The cell reaches a third of the cap height beyond the capitals at both ends. A cap height of
    // 21 gives -28 to 7, with the centre at -10 after truncation.
    int top = -style.capHeight * 4 / 3, bottom = style.capHeight / 3;
    return {0, top, width, bottom, width / 2, (top + bottom) / 2};
}

// The lines are not repeated by weight; the style only sets the spacing of double lines.
Glyph BoxGlyph(const BoxRecipe& recipe, const Cell& cell, const Style& style) {
    Glyph glyph{true, cell.right, {}};
    // Single arms all run from the cell's edge to the same centre point, so any combination of
    // them joins there.
    if (std::max({recipe.up, recipe.down, recipe.left, recipe.right}) == 1) {
        if (recipe.up) glyph.strokes.push_back({{cell.cx, cell.top}, {cell.cx, cell.cy}});
        if (recipe.down) glyph.strokes.push_back({{cell.cx, cell.bottom}, {cell.cx, cell.cy}});
        if (recipe.left) glyph.strokes.push_back({{cell.left, cell.cy}, {cell.cx, cell.cy}});
        if (recipe.right) glyph.strokes.push_back({{cell.right, cell.cy}, {cell.cx, cell.cy}});
        return glyph;
    }
    // Double lines: each arm brings two lines to the corners of a small square round the middle;
    // each side of the square without an arm is closed.
    int d = style.Step(2);
    int l = cell.cx - d, r = cell.cx + d, t = cell.cy - d, b = cell.cy + d;
    auto line = [&](Point a, Point z) { glyph.strokes.push_back({a, z}); };
    // For a corner with arms down and left, the sides above and to the right are closed. They
    // continue the outer lines round the bend, while the two inner lines meet at the square's
    // lower left corner.
    if (recipe.up)
        line({l, cell.top}, {l, t}), line({r, cell.top}, {r, t});
    else
        line({l, t}, {r, t});
    if (recipe.down)
        line({l, cell.bottom}, {l, b}), line({r, cell.bottom}, {r, b});
    else
        line({l, b}, {r, b});
    if (recipe.left)
        line({cell.left, t}, {l, t}), line({cell.left, b}, {l, b});
    else
        line({l, t}, {l, b});
    if (recipe.right)
        line({cell.right, t}, {r, t}), line({cell.right, b}, {r, b});
    else
        line({r, t}, {r, b});
    return glyph;
}

// Shades and blocks: horizontal lines `spacing` units apart over part of the cell.
Glyph Filled(const Cell& cell, int left, int top, int right, int bottom, int spacing) {
    Glyph glyph{true, cell.right, {}};
    // Both ends are inclusive, but the bottom row is drawn only if the spacing lands on it: from
    // -28 to 7 in steps of 6 the last row is 2. The lower limit of 1 keeps the loop moving for a
    // spacing of 0 or less.
    for (int y = top; y <= bottom; y += std::max(1, spacing))
        glyph.strokes.push_back({{left, y}, {right, y}});
    return glyph;
}

// The shades differ only in row spacing, and the solid shapes use every row. The upper and lower
// halves both include the centre row, so no gap shows between them.
std::optional<Glyph> Block(char32_t code, const Cell& cell, const Style& style) {
    switch (code) {
        case U'░':
            return Filled(cell, cell.left, cell.top, cell.right, cell.bottom, style.Step(6));
        case U'▒':
            return Filled(cell, cell.left, cell.top, cell.right, cell.bottom, style.Step(4));
        case U'▓':
            return Filled(cell, cell.left, cell.top, cell.right, cell.bottom, style.Step(2));
        case U'█':
            return Filled(cell, cell.left, cell.top, cell.right, cell.bottom, 1);
        case U'▄':
            return Filled(cell, cell.left, cell.cy, cell.right, cell.bottom, 1);
        case U'▀':
            return Filled(cell, cell.left, cell.top, cell.right, cell.cy, 1);
        case U'■': {
            // A quarter of the cell's width to each side makes a square half as wide as the cell.
            int half = cell.right / 4;
            return Filled(cell, cell.cx - half, cell.cy - half, cell.cx + half, cell.cy + half, 1);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<std::array<Glyph, 256>> ComposeCodePage850(const SourceFont& font, int accentWeight,
                                                         std::string& error) {
    if (font.capHeight < kMinComposeCapHeight) {
        error = "\"H\" is " + std::to_string(font.capHeight) +
                " units tall; composing needs at least " + std::to_string(kMinComposeCapHeight);
        return std::nullopt;
    }
    // A weight of zero or less would make the copy loops add nothing and leave letters without
    // their accents, so at least one copy is forced.
    Style style{font.capHeight, font.xHeight, std::max(1, accentWeight)};
    // Box lines and blocks take this single-weight style, since extra copies would shift to the
    // right, past the cell's edge.
    Style plain = style;
    plain.weight = 1;
    Cell cell = BoxCell(font, style);

    // Codes 0 to 31 and 127 are never assigned below, so they stay not present and without
    // strokes.
    std::array<Glyph, 256> glyphs{};
    for (int code = 32; code < 127; ++code)
        glyphs[static_cast<std::size_t>(code)] = Ascii(font, static_cast<char>(code));
    for (int code = 128; code < 256; ++code) {
        char32_t unicode = cp850::kUnicode[static_cast<std::size_t>(code)];
        Glyph& glyph = glyphs[static_cast<std::size_t>(code)];
        // The loops and the two optional results each overwrite `glyph` whole, so the order from
        // here to Block decides which wins if a character is known to more than one.
        for (const LetterRecipe& recipe : kLetters)
            if (recipe.code == unicode) glyph = Letter(font, recipe, style);
        for (const BoxRecipe& recipe : kBoxes)
            if (recipe.code == unicode) glyph = BoxGlyph(recipe, cell, plain);
        if (auto symbol = Symbol(font, unicode, style)) glyph = *symbol;
        if (auto block = Block(unicode, cell, plain)) glyph = *block;
        // Anything with strokes counts as present, even if its source glyph was not marked so. A
        // character that none of the tables knows stays absent, and EncodeChrFont then gives it
        // the space's advance.
        glyph.present = glyph.present || !glyph.strokes.empty();
    }
    return glyphs;
}

}  // namespace chrfont
