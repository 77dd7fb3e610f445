/*
 * Keeps the run's clock and call number and feeds keys to the simulated keyboard at those moments.
 * Other threads leave entries in a locked inbox through Post; the program's thread empties it in
 * EnterPosted and passes each one to Enter, which also tells the observer. A source puts recorded
 * entries in place of the inbox and silences the driver. Reset drops the hooks, so they must be
 * set after it.
 */
#include "keyentry/key_entry.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/devices/machine.h"

namespace key_entry {
namespace {

constexpr std::uint64_t kDayHundredths = 24ull * 60 * 60 * 100;

// The program's side: touched only on the program's thread.
struct Timeline {
    std::uint64_t clockMs = 0;
    std::uint64_t call = 0;
    bool begun = false;  // whether call 0 has begun
    std::uint64_t drivenCall = 0;
    bool driven = false;  // whether the drivers ran at `drivenCall`
    Driver driver = nullptr;
    Observer observer = nullptr;
    Source source;
    std::uint32_t startTimeOfDay = 0;
};

// What arrives from other threads.
struct Inbox {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Entry> entries;
    std::atomic<bool> any{false};  // lets a poll skip the lock when nothing came
};

Timeline timeline;
Inbox inbox;
// Where Press hands keys in a room; set before the devices start, read from their threads.
std::atomic<PressOutlet> outlet{nullptr};

}  // namespace

void Reset() {
    timeline = Timeline{};
    outlet.store(nullptr);
    std::lock_guard lock(inbox.mutex);
    inbox.entries.clear();
    inbox.any.store(false);
}

Moment BeginCall() {
    // The first call keeps number 0 and the second gets 1, hence a flag beside the counter.
    if (timeline.begun)
        ++timeline.call;
    else
        timeline.begun = true;
    return Now();
}

Moment Now() {
    return {timeline.clockMs, timeline.call};
}

void AdvanceClock(std::uint64_t ms) {
    timeline.clockMs += ms;
}

void SetClock(std::uint64_t clockMs) {
    if (clockMs > timeline.clockMs) timeline.clockMs = clockMs;
}

bool Enter(const Entry& entry) {
    if (entry.ctrlBreak) {
        pc::machine.keyboard.RaiseBreak();
    } else if (!pc::machine.keyboard.Push(entry.key)) {
        return false;
    }
    if (timeline.observer != nullptr) timeline.observer(Now(), entry);
    return true;
}

void Post(const Entry& entry) {
    {
        std::lock_guard lock(inbox.mutex);
        inbox.entries.push_back(entry);
        // Set under the same lock as the entry, so that flag and list agree whenever the lock is
        // free.
        inbox.any.store(true);
    }
    inbox.arrived.notify_all();
}

void Press(const Entry& entry) {
    if (const PressOutlet to = outlet.load(); to != nullptr)
        to(entry);
    else
        Post(entry);
}

void SetPressOutlet(PressOutlet to) {
    outlet.store(to);
}

void EnterPosted() {
    if (timeline.source.enterDue != nullptr) {
        // Live keys are thrown away during a replay, or they would pile up and enter once it
        // ended.
        if (inbox.any.load()) {
            std::lock_guard lock(inbox.mutex);
            inbox.entries.clear();
            inbox.any.store(false);
        }
        timeline.source.enterDue(Now());
        return;
    }
    if (!inbox.any.load()) return;
    std::vector<Entry> entries;
    {
        std::lock_guard lock(inbox.mutex);
        // Swapping the list out lets Enter and the observer run without the lock; what is posted
        // meanwhile waits for the next call.
        entries.swap(inbox.entries);
        inbox.any.store(false);
    }
    for (const Entry& entry : entries)
        Enter(entry);
}

bool WaitForPosted(std::uint32_t timeoutMs) {
    std::unique_lock lock(inbox.mutex);
    // The list is tested before sleeping too, so an entry already posted returns at once; it stays
    // there for EnterPosted.
    return inbox.arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [] { return !inbox.entries.empty(); });
}

void SetDriver(Driver driver) {
    timeline.driver = driver;
}

void Drive() {
    if (timeline.driver == nullptr || Replaying()) return;
    // `drivenCall` starts at 0, so `driven` is what tells that call 0 has not been driven yet.
    if (timeline.driven && timeline.drivenCall == timeline.call) return;
    timeline.driven = true;
    timeline.drivenCall = timeline.call;
    timeline.driver(Now());
}

void SetObserver(Observer observer) {
    timeline.observer = observer;
}

void SetSource(const Source& source) {
    timeline.source = source;
}

bool Replaying() {
    return timeline.source.enterDue != nullptr;
}

std::optional<std::uint64_t> NextRecordedClock() {
    if (timeline.source.nextClockInCall == nullptr) return std::nullopt;
    return timeline.source.nextClockInCall(timeline.call);
}

void SetStartTimeOfDay(std::uint32_t hundredths) {
    timeline.startTimeOfDay = static_cast<std::uint32_t>(hundredths % kDayHundredths);
}

std::uint32_t StartTimeOfDay() {
    return timeline.startTimeOfDay;
}

std::uint32_t TimeOfDayHundredths() {
    // Ten milliseconds make one hundredth, and the sum wraps at midnight: a start of 8639990 and a
    // clock of 250 ms give 8640015, so 15.
    return static_cast<std::uint32_t>((timeline.startTimeOfDay + timeline.clockMs / 10) %
                                      kDayHundredths);
}

}  // namespace key_entry
