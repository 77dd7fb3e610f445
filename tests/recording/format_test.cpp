// The text form: what the writer puts down, the reader takes back unchanged.
#include <gtest/gtest.h>

#include <algorithm>

#include "recording/reader.h"
#include "recording/writer.h"

namespace {

using key_entry::Origin;

// Builds a text from HeaderText and one EntryLine per entry, then expects Read to restore each
// field compared below.
TEST(RecordingFormat, EntriesAndHeaderComeBackAsWritten) {
    recording::Header header;
    // The last hundredth of the day: 8280000 + 354000 + 5900 + 99 = 8639999.
    header.startHundredths = 23 * 360000 + 59 * 6000 + 59 * 100 + 99;
    header.startGiven = true;
    header.seats = {{2, recording::Seat::Kind::Bot, "hard"}, {4, recording::Seat::Kind::Pad, "1"}};
    header.cpuClass = -1;
    // Entries sharing a moment must keep their order, and a Ctrl-Break goes without a key. The
    // last moment sits one below both limits, the highest values the reader has to accept.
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
    // Lines the reader consumes become empty ones: a text of ten lines must leave the comment and
    // nine bare newlines.
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(rest, comment + std::string(lines - 1, '\n'));
}

// Script and recording lines may be mixed. The two recording lines turn blank, the carriage return
// of the entry line going with them, while "wait 5" keeps its own and the unterminated last line
// gains a newline. Six lines go in and six come out.
TEST(RecordingFormat, ScriptLinesPassThroughInPlace) {
    const std::string text =
        "# a script with entries\nrecording 1\ntype 10\n"
        "enter 0 0 keyboard 1C0D\r\nwait 5\r\nshot x";
    recording::Recording read;
    std::string rest;
    recording::ReadError error;
    ASSERT_TRUE(recording::Read(text, read, rest, error)) << error.message;
    EXPECT_EQ(rest, "# a script with entries\n\ntype 10\n\nwait 5\r\nshot x\n");
    // No start time stands in the text, so the header must not claim one.
    EXPECT_FALSE(read.header.startGiven);
    ASSERT_EQ(read.entries.size(), 1u);

    // A plain script is no recording and passes whole.
    ASSERT_TRUE(recording::Read("type 10\nkey Enter\n", read, rest, error));
    // The same objects served the read above, so Read has to reset isRecording and replace the old
    // rest, not append to it.
    EXPECT_FALSE(read.isRecording);
    EXPECT_EQ(rest, "type 10\nkey Enter\n");
}

// Moments no session reaches, which would overflow a host's sums of time; the cut line that ends a
// recording cut short; an editor's byte-order mark.
TEST(RecordingFormat, ReadsOnlyWhatASessionCanWrite) {
    // Both limits are exclusive: the limit itself is refused here, while one less is read back in
    // the round trip above.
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
        // Fresh for each case, so that a cut flag from an earlier one cannot carry over.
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
    // The mark must not reach the script either, or its first command would begin with three stray
    // bytes.
    ASSERT_TRUE(recording::Read("\xEF\xBB\xBFtype 10\nkey Enter\n", read, rest, error));
    EXPECT_EQ(rest, "type 10\nkey Enter\n");
}

// Times count hundredths of a second since midnight: 12:34:56.78 is 4320000 + 204000 + 5600 + 78 =
// 4529678. Each field needs exactly two digits, the fraction is optional but follows a point, and
// a sign is refused even where the length fits.
TEST(RecordingFormat, TimesOfDay) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t hundredths;
    };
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
            // Compares only as many characters as the input had, so a time given without a
            // fraction passes even if the formatted one carries it.
            EXPECT_EQ(back.substr(0, std::string(c.text).size()), c.text);
        }
    }
}

}  // namespace
