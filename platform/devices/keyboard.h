// The simulated PC keyboard: the BIOS type-ahead buffer that the keyboard interrupt fills.
//
// Keys enter it only through the key-entry rule, inside the host calls, on the program's own
// thread: nothing here is shared. Like a PC's, the buffer holds 15 keys and drops what arrives
// while it is full.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace pc {

// What the BIOS keyboard service hands out for one key press: the character code (0 for cursor
// and function keys) and the keyboard's scan code.
struct BiosKey {
    std::uint8_t character = 0;
    std::uint8_t scanCode = 0;
    bool operator==(const BiosKey&) const = default;
};

class Keyboard {
  public:
    static constexpr int kCapacity = 15;

    // Adds a key; false (and nothing changes) when the buffer is full.
    bool Push(BiosKey key);
    std::optional<BiosKey> Peek() const;
    std::optional<BiosKey> Pop();
    bool Empty() const;
    void Clear();

    // Ctrl-Break is not a key in the buffer: the keyboard interrupt only raises a flag that the
    // console services look at.
    void RaiseBreak();
    bool BreakPending() const { return breakPending_; }
    void ClearBreak() { breakPending_ = false; }

  private:
    std::array<BiosKey, kCapacity> keys_{};
    int head_ = 0;
    int count_ = 0;
    bool breakPending_ = false;
};

}  // namespace pc
