// The program from start to end through the headless runner: the key help, the delay entry, the
// graphics start, the farewell, and the ways the program stops.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"

namespace {

using test_support::HeadlessRun;

HeadlessRun RunScript(std::string_view script, std::uint64_t maxMs = 600000) {
    return test_support::RunHeadless(BRIM_HEADLESS, BRIM_BIN_DIR, script, maxMs);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> ReadLines(const HeadlessRun& run, const std::string& file) {
    std::ifstream in(run.outDir / "out" / file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return Lines(all.str());
}

// The attribute line of a row whose first `n` cells have attribute `a` and the rest `rest`.
std::string Attrs(int n, const std::string& a, const std::string& rest = "07") {
    std::string line;
    for (int i = 0; i < 80; ++i)
        line += i < n ? a : rest;
    return line;
}

TEST(Program, ShowsTheKeyHelpInThePlayersColours) {
    HeadlessRun run = RunScript("type 12\nwait 1\nshot help\n");
    EXPECT_EQ(run.exitCode, 3);  // still waiting for Enter
    const std::vector<std::string> expected = {
        "BRIMvolt  VALOREs INTEIROS PARA A BOLINA",
        "QUANTo MAIS BOLINA MENOR O BALOR",
        "TECLAS BRIM1 - CIMA E, BAIXO D, ESQ. S, DIR. F, SPEED Q, TRAVA A",
        "TECLAS BRIM2 - CIMA 8, BAIXO 5, ESQ. 4, DIR. 6, SPEED 0, TRAVA ., (KEYPAD)",
        "TECLAS BRIM3 -CURSOR PARA DIRECCIONAR, INSERT BOLINA, HOME TRABA",
        "TECLAS BRIM4 - CIMA I, BAIXO K, ESQ. J, DIR. L, SPEED ,, TRAVA M",
        "DESLIGUA O CAPSLOCK SEU MONGA",
        "BOLINA DESEJADA PARA JOGAR........12",
    };
    const auto text = ReadLines(run, "help.txt");
    ASSERT_EQ(text.size(), 50u);  // the 80x50 text mode
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(text[i], expected[i]);
    for (std::size_t i = expected.size(); i < text.size(); ++i)
        EXPECT_EQ(text[i], "");

    const auto attr = ReadLines(run, "help.attr");
    ASSERT_EQ(attr.size(), 50u);
    EXPECT_EQ(attr[0], Attrs(80, "07"));
    EXPECT_EQ(attr[1], Attrs(80, "07"));
    EXPECT_EQ(attr[2], Attrs(static_cast<int>(expected[2].size()), "0f"));
    EXPECT_EQ(attr[3], Attrs(static_cast<int>(expected[3].size()), "09"));
    EXPECT_EQ(attr[4], Attrs(static_cast<int>(expected[4].size()), "0e"));
    EXPECT_EQ(attr[5], Attrs(static_cast<int>(expected[5].size()), "0c"));
    EXPECT_EQ(attr[6], Attrs(80, "07"));
    EXPECT_EQ(attr[7], Attrs(80, "07"));
}

TEST(Program, QuittingFromTheMenuShowsTheFarewell) {
    HeadlessRun run =
        RunScript("type 10\nkey Enter\ntype 5\nkey Enter\nwait 100\nshot farewell\ntype x\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.stdoutText, "");
    const auto text = ReadLines(run, "farewell.txt");
    ASSERT_EQ(text.size(), 25u);  // back in the 80x25 mode
    EXPECT_EQ(text[0], "Tavesk-Ware®");
    EXPECT_EQ(text[1], "Esperai pela Brim, que a Brim espera por vós");
    const auto attr = ReadLines(run, "farewell.attr");
    EXPECT_EQ(attr[0], Attrs(12, "4e"));
    EXPECT_EQ(attr[1], Attrs(44, "4e"));
    EXPECT_EQ(attr[2], Attrs(0, "07"));
}

TEST(Program, AKeyAlreadyWaitingEndsTheFarewellAtOnce) {
    // The key typed after the menu answer is still in the buffer when the farewell starts.
    HeadlessRun run = RunScript("type 10\nkey Enter\ntype 5\nkey Enter\ntype x\n");
    EXPECT_EQ(run.exitCode, 0);
}

TEST(Program, StopsThatEndTheProgram) {
    struct Case {
        const char* name;
        const char* script;
        bool withDriver;
        int exitCode;
        const char* stdoutText;
        // The end of the final text screen, the report at the cursor; empty: graphics still show.
        const char* finalTextEnd;
    };
    const Case cases[] = {
        {"delay entry not a number", "type abc\nkey Enter\n", true, 106,
         "Runtime error 106 at 0000:0000.\r\n",
         "BOLINA DESEJADA PARA JOGAR........abc\nRuntime error 106 at 0000:0000.\n"},
        {"delay entry with a trailing letter", "key Enter\ntype  12x 3\nkey Enter\n", true, 106,
         "Runtime error 106 at 0000:0000.\r\n",
         "JOGAR........\n 12x 3\nRuntime error 106 at 0000:0000.\n"},
        {"no driver file", "type 10\nkey Enter\n", false, 1,
         "BGI Error: Graphics not initialized (use InitGraph)\r\n",
         "JOGAR........10\nBGI Error: Graphics not initialized (use InitGraph)\n"},
        {"Ctrl-Break at the delay entry", "type 1\nwait 5\nkey CtrlBreak\n", true, 255, "^C\r\n",
         "JOGAR........1^C\n"},
        {"Ctrl-Break on the complaint screen",
         "type 10\nkey Enter\nkey Esc\nwait 5\nkey CtrlBreak\n", true, 255, "^C\r\n", ""},
    };
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "brim-no-driver";
    std::filesystem::create_directories(empty);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessRun run = c.withDriver ? RunScript(c.script)
                                       : test_support::RunHeadless(BRIM_HEADLESS, empty, c.script);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.stdoutText, c.stdoutText);
        std::string text = test_support::ReadText(run, "final");
        if (*c.finalTextEnd == 0) {
            EXPECT_EQ(text, "");
            EXPECT_FALSE(test_support::ReadPix(run, "final").empty());
            continue;
        }
        while (text.ends_with("\n\n"))
            text.pop_back();  // the blank rows under the report
        EXPECT_TRUE(text.ends_with(c.finalTextEnd)) << text;
    }
}

TEST(Program, TheDelayKeepsTheLow16BitsOfTheEntry) {
    // Two cycles run straight up and both crash on the top wall in tick 460; each tick waits
    // the delay first, so the first crash tone sounds at 460 ticks of delay.
    struct Case {
        const char* entry;
        std::uint64_t tickMs;
    };
    const Case cases[] = {{"70000", 4464}, {"-1", 65535}, {"$10005", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        HeadlessRun run = RunScript(
            std::string("type ") + c.entry + "\nkey Enter\ntype 2\nkey Enter\n", 40'000'000);
        EXPECT_EQ(run.exitCode, 3);  // waiting on the outcome screen
        const auto tones = test_support::ReadTones(run);
        ASSERT_FALSE(tones.empty());
        EXPECT_EQ(tones[0], (test_support::ToneEvent{460 * c.tickMs, 100}));
    }
}

}  // namespace
