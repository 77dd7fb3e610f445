/*
 * Parses short scripts given as text and checks both outcomes: a refused script names the line at
 * fault with a message, an accepted one gives its events in order. A wait makes no event of its
 * own but moves on the time stamped on the events after it. No program runs here; only the
 * parser's results are compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/headless/script.h"

namespace {

using Kind = headless::ScriptEvent::Kind;

TEST(HeadlessScript, RefusesBadLinesByNumber) {
    struct Case {
        const char* script;
        int line;
    };
    const Case cases[] = {
        {"bogus", 1},
        {"# comment\n\ntype 1\nkey Enter Foo", 4},
        {"key", 1},
        {"type", 1},
        {"wait -5", 1},
        {"wait 1.5", 1},
        {"wait", 1},
        {"caps maybe", 1},
        {"key F13", 1},
        {"shot ../escape", 1},
        {"shot a/b", 1},
        {"type x\nshot", 2},
        {"wait 18446744073709551615\nwait 1", 2},
        {"say", 1},
        {"type x\nfree  ", 2},
        {"owner", 1},
    };
    for (const Case& c : cases) {
        headless::Script script;
        headless::ScriptError error;
        EXPECT_FALSE(headless::ParseScript(c.script, script, error)) << c.script;
        EXPECT_EQ(error.line, c.line) << c.script;
        EXPECT_FALSE(error.message.empty());
    }
}

// The lobby's lines are kept as a player types them in the window, for the room's client to check.
TEST(HeadlessScript, LobbyLinesAreTypedAsInTheWindow) {
    headless::Script script;
    headless::ScriptError error;
    // The first blank after "say" separates, the second belongs to the text. Four lines give three
    // events, the last at 7 ms.
    ASSERT_TRUE(headless::ParseScript("say  hi there\nwait 7\nfree 2\nowner bo\n", script, error));
    ASSERT_EQ(script.events.size(), 3u);
    EXPECT_EQ(script.events[0].roomLine, " hi there");
    EXPECT_EQ(script.events[1].roomLine, "/free 2");
    EXPECT_EQ(script.events[2].roomLine, "/owner bo");
    EXPECT_EQ(script.events[2].timeMs, 7u);
    EXPECT_EQ(script.events[2].line, 4);
    for (const headless::ScriptEvent& event : script.events)
        EXPECT_EQ(event.kind, Kind::Room);
}

TEST(HeadlessScript, TypesAsOnAUsKeyboardAtTheScriptsTime) {
    headless::Script script;
    headless::ScriptError error;
    ASSERT_TRUE(
        headless::ParseScript("type A b\n"
                              "wait 10\n"
                              "caps on\n"
                              "type d!\n"
                              "key Up Kp8 F10 é CtrlBreak\n"
                              "wait 5\n"
                              "shot here\n",
                              script, error))
        << error.line << ": " << error.message;
    struct Expected {
        std::uint64_t ms;
        Kind kind;
        pc::BiosKey key;
    };
    // Up and Kp8 share scan code 0x48 and differ in the character, 0 against '8'. Caps Lock turns
    // d into D but leaves '!' alone.
    const std::vector<Expected> expected = {
        {0, Kind::Key, {'A', 0x1E}},  {0, Kind::Key, {' ', 0x39}}, {0, Kind::Key, {'b', 0x30}},
        {10, Kind::Key, {'D', 0x20}},  // Caps Lock
        {10, Kind::Key, {'!', 0x02}}, {10, Kind::Key, {0, 0x48}},  {10, Kind::Key, {'8', 0x48}},
        {10, Kind::Key, {0, 0x44}},   {10, Kind::Key, {0x82, 0}},  // no key of its own
        {10, Kind::Break, {}},        {15, Kind::Shot, {}},
    };
    // Stops the test on a mismatch, since the loop indexes the events by the expected count.
    ASSERT_EQ(script.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(script.events[i].timeMs, expected[i].ms);
        EXPECT_EQ(script.events[i].kind, expected[i].kind);
        // Break and shot rows leave their key empty, so it isn't compared.
        if (expected[i].kind == Kind::Key) {
            EXPECT_EQ(script.events[i].key, expected[i].key);
        }
    }
    EXPECT_EQ(script.events.back().shotName, "here");
}

}  // namespace
