/*
 * Checks key translation both ways on the PC keyboard tables. One test feeds scan code, key block
 * and modifiers to TranslateKey and compares the character and scan code it returns. The other
 * starts from a character, asks StrokeForCharacter for the key, and sends that stroke back through
 * TranslateKey.
 */
#include <gtest/gtest.h>

#include "platform/devices/pc_keyboard.h"

namespace {

using pc::BiosKey;
using pc::KeyBlock;

TEST(KeyboardLayout, GivesTheBiosPairs) {
    struct Case {
        std::uint8_t scan;
        KeyBlock block;
        unsigned mods;
        BiosKey expected;
    };
    // Caps Lock and Shift cancel out on letters. Ctrl gives a letter's place in the alphabet (d is
    // 4), and Alt leaves character 0 with the scan code. Num Lock turns keypad 0x48 into '8' but
    // leaves the grey key with the same scan code alone.
    const Case cases[] = {
        {0x20, KeyBlock::Main, 0, {'d', 0x20}},
        {0x20, KeyBlock::Main, pc::kShift, {'D', 0x20}},
        {0x20, KeyBlock::Main, pc::kCapsLock, {'D', 0x20}},
        {0x20, KeyBlock::Main, pc::kCapsLock | pc::kShift, {'d', 0x20}},
        {0x02, KeyBlock::Main, pc::kCapsLock, {'1', 0x02}},  // Caps Lock leaves digits alone
        {0x02, KeyBlock::Main, pc::kShift, {'!', 0x02}},
        {0x33, KeyBlock::Main, 0, {',', 0x33}},
        {0x34, KeyBlock::Main, 0, {'.', 0x34}},
        {0x1C, KeyBlock::Main, 0, {'\r', 0x1C}},
        {0x01, KeyBlock::Main, 0, {0x1B, 0x01}},
        {0x0E, KeyBlock::Main, 0, {0x08, 0x0E}},
        {0x44, KeyBlock::Main, 0, {0, 0x44}},  // F10
        {0x3B, KeyBlock::Main, pc::kShift, {0, 0x54}},
        {0x48, KeyBlock::Grey, 0, {0, 0x48}},
        {0x48, KeyBlock::Grey, pc::kNumLock, {0, 0x48}},
        {0x52, KeyBlock::Grey, 0, {0, 0x52}},  // Insert
        {0x48, KeyBlock::Keypad, pc::kNumLock, {'8', 0x48}},
        {0x53, KeyBlock::Keypad, pc::kNumLock, {'.', 0x53}},
        {0x48, KeyBlock::Keypad, 0, {0, 0x48}},
        {0x20, KeyBlock::Main, pc::kCtrl, {4, 0x20}},
        {0x20, KeyBlock::Main, pc::kAlt, {0, 0x20}},
    };
    for (const Case& c : cases) {
        auto got = pc::TranslateKey(c.scan, c.block, c.mods);
        // Stops the test here, since the next line dereferences the result.
        ASSERT_TRUE(got.has_value()) << int(c.scan);
        EXPECT_EQ(*got, c.expected) << "scan " << int(c.scan) << " mods " << c.mods;
    }
    EXPECT_FALSE(pc::TranslateKey(0x2A, KeyBlock::Main, 0));  // left Shift puts nothing in
    EXPECT_FALSE(pc::TranslateKey(0x4C, KeyBlock::Keypad, 0));
}

TEST(KeyboardLayout, TypingACharacterRoundTrips) {
    // Printable ASCII, space to tilde.
    for (int c = 32; c < 127; ++c) {
        auto stroke = pc::StrokeForCharacter(static_cast<std::uint8_t>(c));
        ASSERT_TRUE(stroke) << c;
        auto key =
            pc::TranslateKey(stroke->scanCode, KeyBlock::Main, stroke->shift ? pc::kShift : 0);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->character, c);
    }
    EXPECT_FALSE(pc::StrokeForCharacter(0x82));  // é has no key of its own
}

}  // namespace
