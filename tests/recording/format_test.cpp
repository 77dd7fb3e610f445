// The text form: each line read and written alone, and what the writer puts down, the reader
// takes back unchanged.
#include <gtest/gtest.h>

#include <algorithm>

#include "recording/lines.h"
#include "recording/reader.h"
#include "recording/writer.h"

namespace {

using key_entry::Origin;

using recording::Line;

// Leaves the fields that the kind does not use at their defaults, so a line built here can be
// compared whole with one the reader made.
Line Made(Line::Kind kind) {
    Line line;
    line.kind = kind;
    return line;
}
// The text is the whole line with its # mark, which the reader keeps and the writer does not add.
Line Comment(std::string text) {
    Line line = Made(Line::Kind::Comment);
    line.text = std::move(text);
    return line;
}
Line Version(int version) {
    Line line = Made(Line::Kind::Recording);
    line.version = version;
    return line;
}
Line Cpu(std::int16_t cpuClass) {
    Line line = Made(Line::Kind::Cpu);
    line.cpuClass = cpuClass;
    return line;
}
Line Clock(std::uint32_t hundredths) {
    Line line = Made(Line::Kind::Clock);
    line.clock = hundredths;
    return line;
}
Line SeatLine(recording::Seat seat) {
    Line line = Made(Line::Kind::Seat);
    line.seat = std::move(seat);
    return line;
}
// Takes the call before the clock, as the line is written, but a moment holds the clock first.
// Thus "enter 214 3285" becomes the moment {3285, 214}, and swapping the two would still compile.
Line Enter(std::uint64_t call, std::uint64_t ms, key_entry::Entry entry) {
    Line line = Made(Line::Kind::Enter);
    line.entry = {{ms, call}, entry};
    return line;
}

// Every command: its line and its value, both ways; then lines read but written otherwise, lines
// refused, and lines that are no recording's.
TEST(RecordingFormat, EachLineReadsAsItIsWritten) {
    // The four hex digits give a key's second member before its first: 0433 is {0x33, 0x04}. An
    // entry that names no origin or seat must equal what plain "keyboard" reads as, so the
    // defaults of Entry are part of what is tested. The longest enter line holds the largest call
    // and clock allowed, each one below its limit.
    const std::pair<std::string, Line> both[] = {
        {"# BrimVOLT recording: the keys as they entered the keyboard buffer",
         Comment("# BrimVOLT recording: the keys as they entered the keyboard buffer")},
        {"recording 2", Version(2)},
        {"recording 1", Version(1)},
        {"cpu -1", Cpu(-1)},
        {"cpu 4", Cpu(4)},
        {"clock 00:00:00.00", Clock(0)},
        {"clock 23:59:59.99", Clock(8639999)},
        {"seat 3 bot hard", SeatLine({3, recording::Seat::Kind::Bot, "hard"})},
        {"seat 4 pad 1", SeatLine({4, recording::Seat::Kind::Pad, "1"})},
        {"enter 0 1840 keyboard 0433", Enter(0, 1840, {.key = {0x33, 0x04}})},
        {"enter 214 3285 bot:3 4800",
         Enter(214, 3285, {.key = {0x00, 0x48}, .origin = Origin::Bot, .seat = 3})},
        {"enter 380 3451 pad:4 FFFF",
         Enter(380, 3451, {.key = {0xFF, 0xFF}, .origin = Origin::Pad, .seat = 4})},
        {"enter 5 6 script 1C0D", Enter(5, 6, {.key = {0x0D, 0x1C}, .origin = Origin::Script})},
        {"enter 912 3983 keyboard:1 break", Enter(912, 3983, {.ctrlBreak = true, .seat = 1})},
        {"enter 9007199254740991 1099511627775 keyboard E000",
         Enter(recording::kCallLimit - 1, recording::kClockLimitMs - 1, {.key = {0x00, 0xE0}})},
        {"cut", Made(Line::Kind::Cut)},
    };
    // A failed read stops the test here, before the empty result is dereferenced.
    for (const auto& [text, value] : both) {
        std::string why;
        const auto read = recording::ParseLine(text, why);
        ASSERT_TRUE(read) << text << ": " << why;
        EXPECT_EQ(*read, value) << text;
        EXPECT_EQ(recording::FormatLine(value), text);
    }
    // Reading is looser than writing: missing hundredths become .00, tabs and repeated blanks
    // become single spaces, blanks at either end go, and hex digits turn to capitals. The case of
    // a bot's name is kept.
    const std::pair<const char*, const char*> rewritten[] = {
        {"clock 12:34:56", "clock 12:34:56.00"},
        {"enter\t1  2 keyboard 1c0d ", "enter 1 2 keyboard 1C0D"},
        {"  seat 1 bot Hard9", "seat 1 bot Hard9"},
    };
    for (const auto& [text, written] : rewritten) {
        std::string why;
        const auto read = recording::ParseLine(text, why);
        ASSERT_TRUE(read) << text << ": " << why;
        EXPECT_EQ(recording::FormatLine(*read), written);
    }
    // Each line opens with a recording's word and then breaks a rule, often by one step past a
    // bound: version 3, cpu 5, seat 5, or a call of 9007199254740992, one more than the largest
    // accepted above.
    const char* const refused[] = {
        "recording",
        "recording 3",
        "recording 0",
        "cpu 5",
        "cpu -2",
        "cpu +1",
        "clock 24:00:00",
        "clock 12:00",
        "seat 5 bot hard",
        "seat 1 car hard",
        "seat 1 bot a-b",
        "seat 1 bot abcdefghijklmnopq",
        "enter 1 2 keyboard",
        "enter 1 -2 keyboard 1C0D",
        "enter 1 2 mouse 1C0D",
        "enter 1 2 bot:5 1C0D",
        "enter 1 2 bot: 1C0D",
        "enter 1 2 keyboard 1C0",
        "enter 1 2 keyboard 1C0D0",
        "enter 9007199254740992 0 keyboard 1C0D",
        "enter 0 1099511627776 keyboard 1C0D",
        "cut now",
    };
    // The reason must be filled in, since an empty one means that the line is not a recording's at
    // all.
    for (const char* text : refused) {
        std::string why;
        EXPECT_FALSE(recording::ParseLine(text, why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
    // The reason starts out stale to show that ParseLine clears it; left alone, a script line
    // would look like a broken recording line. Command words are matched by case, so "Enter" is
    // not "enter".
    for (const char* text : {"", " \t ", "type 10", "wait 5", "Enter 0 0 keyboard 1C0D"}) {
        std::string why = "stale";
        EXPECT_FALSE(recording::ParseLine(text, why)) << text;
        EXPECT_TRUE(why.empty()) << text;
    }
}

TEST(RecordingFormat, EntriesAndHeaderComeBackAsWritten) {
    recording::Header header;
    // An hour is 360000 hundredths, a minute 6000 and a second 100, which gives 8639999, the last
    // hundredth of the day.
    header.startHundredths = 23 * 360000 + 59 * 6000 + 59 * 100 + 99;
    header.startGiven = true;
    header.seats = {{2, recording::Seat::Kind::Bot, "hard"}, {4, recording::Seat::Kind::Pad, "1"}};
    header.cpuClass = -1;
    // The first two entries share a moment, so only their order in the file keeps them apart.
    // Later ones share the clock but not the call, then the call but not the clock. Their seats do
    // not match the header's: seat 4 is a pad there and a bot here, and the reader must take both
    // as they stand.
    const std::vector<recording::RecordedEntry> entries = {
        {{0, 0}, {.key = {0x35, 0x06}, .origin = Origin::Keyboard}},
        {{0, 0}, {.key = {0x0D, 0x1C}, .origin = Origin::Script}},
        {{1234, 98}, {.key = {0x00, 0x48}, .origin = Origin::Bot, .seat = 4}},
        {{1234, 99}, {.key = {0xFF, 0xFF}, .origin = Origin::Pad, .seat = 1}},
        {{1240, 99}, {.ctrlBreak = true, .origin = Origin::Keyboard}},
        {{recording::kClockLimitMs - 1, recording::kCallLimit - 1},
         {.key = {0xE0, 0x00}, .origin = Origin::Keyboard}},
    };
    std::string text = recording::HeaderText(header);
    EXPECT_EQ(text,
              "# BrimVOLT recording: the keys as they entered the keyboard buffer\nrecording 2\n"
              "cpu -1\nclock 23:59:59.99\nseat 2 bot hard\nseat 4 pad 1\n");
    // EntryLine ends its own line, so nothing is put between entries.
    for (const auto& e : entries)
        text += recording::EntryLine(e.moment, e.entry);

    recording::Recording read;
    std::string rest;
    recording::ReadError error;
    ASSERT_TRUE(recording::Read(text, read, rest, error)) << error.line << ": " << error.message;
    EXPECT_TRUE(read.isRecording);
    EXPECT_TRUE(read.header.startGiven);
    EXPECT_EQ(read.header.startHundredths, header.startHundredths);
    EXPECT_EQ(read.header.seats, header.seats);
    EXPECT_EQ(read.header.cpuClass, header.cpuClass);
    EXPECT_EQ(read.version, recording::kVersion);
    EXPECT_EQ(read.entries, entries);
    // Nothing is left for the script but the comment; every line is still there, for the
    // script's line numbers.
    const std::string comment = text.substr(0, text.find('\n') + 1);
    // Six header lines and six entries make 12 line ends. The comment keeps its own, and the other
    // 11 lines are left empty.
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(rest, comment + std::string(lines - 1, '\n'));
}

TEST(RecordingFormat, ScriptLinesPassThroughInPlace) {
    const std::string text =
        "# a script with entries\nrecording 1\ntype 10\n"
        "enter 0 0 keyboard 1C0D\r\nwait 5\r\nshot x";
    recording::Recording read;
    std::string rest;
    recording::ReadError error;
    ASSERT_TRUE(recording::Read(text, read, rest, error)) << error.message;
    // The enter line is blanked together with its carriage return, while "wait 5" keeps its own.
    // The last line had no line end and gains one.
    EXPECT_EQ(rest, "# a script with entries\n\ntype 10\n\nwait 5\r\nshot x\n");
    EXPECT_FALSE(read.header.startGiven);
    ASSERT_EQ(read.entries.size(), 1u);

    // A plain script is no recording and passes whole.
    ASSERT_TRUE(recording::Read("type 10\nkey Enter\n", read, rest, error));
    // The same object has just held a recording, so this also shows that Read resets the flag.
    EXPECT_FALSE(read.isRecording);
    EXPECT_EQ(rest, "type 10\nkey Enter\n");
}

// Moments no session reaches, which would overflow a host's sums of time; the cut line that ends a
// recording cut short; an editor's byte-order mark.
TEST(RecordingFormat, ReadsOnlyWhatASessionCanWrite) {
    const std::string big = std::to_string(recording::kClockLimitMs);
    const std::string calls = std::to_string(recording::kCallLimit);
    struct Case {
        std::string text;
        int badLine;  // 0: read, and `cut` tells whether it was cut
        bool cut = false;
    };
    const Case cases[] = {
        {"recording 1\nenter " + calls + " 0 keyboard 1C0D\n", 2},
        {"recording 1\nenter 0 " + big + " keyboard 1C0D\n", 2},
        {"recording 1\nenter 0 18446744073709551615 keyboard 1C0D\n", 2},
        {"recording 1\nenter 0 9223372036854775808 keyboard 1C0D\n", 2},
        {"recording 1\nenter 1 2 keyboard 1C0D\ncut\n", 0, true},
        {"recording 1\ncut\n# a comment\n\n", 0, true},
        {"recording 1\ncut\nenter 1 2 keyboard 1C0D\n", 3},
        {"recording 1\ncut\ncut\n", 3},
        {"recording 1\ncut now\n", 2},
        {"cut\n", 1},
        {"\xEF\xBB\xBFrecording 1\nenter 1 2 keyboard 1C0D\n", 0},
        {"\xEF\xBB\xBF\xEF\xBB\xBFrecording 1\n", 1},
    };
    for (const Case& c : cases) {
        recording::Recording read;
        recording::ReadError error;
        const bool ok = recording::ReadRecordingOnly(c.text, read, error);
        EXPECT_EQ(ok, c.badLine == 0) << c.text << error.message;
        if (ok) {
            EXPECT_EQ(read.cut, c.cut) << c.text;
        } else {
            EXPECT_EQ(error.line, c.badLine) << c.text << error.message;
        }
    }
    // A key script with the mark reads as without it, line for line.
    recording::Recording read;
    std::string rest;
    recording::ReadError error;
    // A hex escape swallows the hex digits that follow it. The mark can stand right before "type"
    // or "recording", but before a word such as "enter" the literal would have to be split.
    ASSERT_TRUE(recording::Read("\xEF\xBB\xBFtype 10\nkey Enter\n", read, rest, error));
    EXPECT_EQ(rest, "type 10\nkey Enter\n");
}

TEST(RecordingFormat, TimesOfDay) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t hundredths;
    };
    // 12:34:56 is 12 * 360000 + 34 * 6000 + 56 * 100 = 4529600. Fields take exactly two digits,
    // and "+1:02:03" has the length of a good time, so a check of length alone would let it
    // through.
    const Case cases[] = {
        {"00:00:00", true, 0},          {"12:34:56", true, 4529600}, {"12:34:56.78", true, 4529678},
        {"23:59:59.99", true, 8639999}, {"24:00:00", false, 0},      {"12:60:00", false, 0},
        {"1:02:03", false, 0},          {"12:34:56.7", false, 0},    {"12:34:56,78", false, 0},
        {"+1:02:03", false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t hundredths = 0;
        EXPECT_EQ(recording::ParseTimeOfDay(c.text, hundredths), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(hundredths, c.hundredths) << c.text;
            std::string back = recording::FormatTimeOfDay(hundredths);
            // The hundredths are written even when the text had none: "12:34:56" comes back as
            // "12:34:56.00", so only as many characters as the text has are compared.
            EXPECT_EQ(back.substr(0, std::string(c.text).size()), c.text);
        }
    }
}

}  // namespace
