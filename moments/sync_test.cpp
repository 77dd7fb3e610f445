/*
 * Works in two phases that take turns in AtTick, told apart by Rerunning(): a first pass saves the
 * tick, notes its hash and loads an older one, and the re-run ends at that same tick with the
 * comparison. Both phases share `test`, which Start clears before it sets the hook.
 */
#include "moments/sync_test.h"

#include <cstdio>
#include <vector>

#include "moments/state.h"

namespace moments::sync_test {
namespace {

struct Saved {
    State state;
    std::uint64_t host = 0;
};

struct Test {
    std::uint32_t ticks = 0;
    HostPlace host;
    void (*failed)() = nullptr;
    std::vector<Saved> ring;      // by tick modulo its size: the last ticks + 1 ticks
    std::uint64_t checkTick = 0;  // the tick a re-run runs to
    std::uint64_t firstHash = 0;  // of that tick's state, the first time
    std::uint64_t checked = 0;
    Saved now;  // scratch for the state a re-run reached
};

Test test;

std::uint64_t HostPlaceNow() {
    return test.host.save != nullptr ? test.host.save() : 0;
}

std::uint64_t HashOf(const Saved& saved) {
    // The multiplier is odd, so different host places give different products, and equal state
    // hashes with different places never match.
    return Hash(saved.state) ^ (saved.host * 0x9E3779B97F4A7C15ull);
}

[[noreturn]] void Fail(std::uint64_t tick, const char* what) {
    EndRerun();
    std::fprintf(stderr,
                 "sync test: tick %llu of the match: %s after loading tick %llu and running %u "
                 "ticks again\n",
                 static_cast<unsigned long long>(tick), what,
                 static_cast<unsigned long long>(tick - test.ticks), test.ticks);
    test.failed();
    __builtin_unreachable();
}

void AtTick(std::uint64_t tick) {
    if (Rerunning()) {
        if (tick == 0) Fail(test.checkTick, "the match ended");
        // Ticks in between are neither saved nor compared; only the last one is.
        if (tick != test.checkTick) return;
        Save(test.now.state);
        test.now.host = HostPlaceNow();
        if (HashOf(test.now) != test.firstHash) Fail(tick, "the state differs");
        EndRerun();
        ++test.checked;
        return;
    }
    if (tick == 0) return;
    Saved& slot = test.ring[tick % test.ring.size()];
    Save(slot.state);
    slot.host = HostPlaceNow();
    // With 3 ticks, the ring has 4 slots: ticks 1 to 3 are only saved, and tick 4 (slot 0) is the
    // first to load one, tick 1 (slot 1).
    if (tick <= test.ticks) return;
    const Saved& back = test.ring[(tick - test.ticks) % test.ring.size()];
    test.firstHash = HashOf(slot);
    test.checkTick = tick;
    Load(back.state);
    if (test.host.load != nullptr) test.host.load(back.host);
    BeginRerun();
}

}  // namespace

void Start(std::uint32_t ticks, HostPlace host, void (*failed)()) {
    test = Test{};
    test.ticks = ticks < 1 ? 1 : ticks;
    test.host = host;
    test.failed = failed;
    // One slot more than the distance, so that saving a tick does not overwrite the one about to
    // be loaded.
    test.ring.resize(test.ticks + 1);
    SetTickStart(&AtTick);
}

std::uint64_t Checked() {
    return test.checked;
}

}  // namespace moments::sync_test
