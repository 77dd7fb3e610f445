/*
 * Keeps the type-ahead keys in a ring under one mutex, with a condition variable to wake threads
 * blocked in WaitReady.
 */
#include "platform/devices/keyboard.h"

namespace pc {

bool Keyboard::Push(BiosKey key) {
    {
        std::lock_guard lock(mutex_);
        if (count_ == kCapacity) return false;
        // The slot wraps round: head 13 with 4 keys waiting stores at index 2.
        keys_[static_cast<std::size_t>((head_ + count_) % kCapacity)] = key;
        ++count_;
    }
    ready_.notify_all();
    return true;
}

std::optional<BiosKey> Keyboard::Peek() const {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return std::nullopt;
    return keys_[static_cast<std::size_t>(head_)];
}

std::optional<BiosKey> Keyboard::Pop() {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return std::nullopt;
    BiosKey key = keys_[static_cast<std::size_t>(head_)];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return key;
}

bool Keyboard::Empty() const {
    std::lock_guard lock(mutex_);
    return count_ == 0;
}

void Keyboard::Clear() {
    std::lock_guard lock(mutex_);
    head_ = 0;
    count_ = 0;
}

void Keyboard::RaiseBreak() {
    {
        std::lock_guard lock(mutex_);
        // The flag is atomic, yet it is set under the mutex so that a waiter cannot test it, miss
        // the notification and then sleep with Ctrl-Break pending.
        breakPending_.store(true);
    }
    ready_.notify_all();
}

void Keyboard::WaitReady(bool orBreak) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return count_ > 0 || (orBreak && breakPending_.load()); });
}

void Keyboard::WakeAll() {
    ready_.notify_all();
}

}  // namespace pc
