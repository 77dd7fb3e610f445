/*
 * Runs a ring of keys in which head_ marks the oldest and count_ how many wait; the break flag
 * stands apart and survives Clear.
 */
#include "platform/devices/keyboard.h"

namespace pc {

bool Keyboard::Push(BiosKey key) {
    if (count_ == kCapacity) return false;
    // The free slot wraps round: head_ 13 with count_ 4 stores at 17 % 15 = 2.
    keys_[static_cast<std::size_t>((head_ + count_) % kCapacity)] = key;
    ++count_;
    return true;
}

std::optional<BiosKey> Keyboard::Peek() const {
    if (count_ == 0) return std::nullopt;
    return keys_[static_cast<std::size_t>(head_)];
}

std::optional<BiosKey> Keyboard::Pop() {
    if (count_ == 0) return std::nullopt;
    BiosKey key = keys_[static_cast<std::size_t>(head_)];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return key;
}

bool Keyboard::Empty() const {
    return count_ == 0;
}

void Keyboard::Clear() {
    head_ = 0;
    count_ = 0;
}

void Keyboard::RaiseBreak() {
    breakPending_ = true;
}

}  // namespace pc
