#include "moments/rollback.h"

#include <optional>
#include <vector>

#include "game/program.h"
#include "moments/state.h"

namespace moments::rollback {
namespace {

struct Kept {
    State state;
    std::uint64_t host = 0;
    std::uint64_t tick = 0;  // 0: empty
};

struct Rollback {
    std::vector<Kept> ring;  // by tick modulo its size
    sync_test::HostPlace host;
    void (*atTick)(std::uint64_t tick) = nullptr;
    std::optional<key_entry::Moment> news;
    std::uint64_t presentTick = 0;  // a re-run ends at this tick's start
    std::uint64_t lastTick = 0;     // the latest tick kept
    bool over = false;              // the match ended: what is kept waits for LoadBefore
    Counts counts;
};

Rollback rb;

void Keep(std::uint64_t tick) {
    Kept& slot = rb.ring[tick % rb.ring.size()];
    Save(slot.state);
    slot.host = rb.host.save != nullptr ? rb.host.save() : 0;
    slot.tick = tick;
    rb.lastTick = tick;
}

// The latest kept tick whose poll comes at or before the call of `at`: its entries, and the news,
// enter again when it runs again.
const Kept* Before(const key_entry::Moment& at, std::uint64_t tick) {
    for (std::uint64_t back = tick; back > 0 && tick - back < rb.ring.size(); --back) {
        const Kept& slot = rb.ring[back % rb.ring.size()];
        if (slot.tick != back) return nullptr;
        const key_entry::Place& place = slot.state.place;
        const std::uint64_t pollCall = place.begun ? place.call + 1 : 0;
        if (pollCall <= at.call) return &slot;
    }
    return nullptr;
}

void AtTick(std::uint64_t tick) {
    if (tick == 0) {
        // The match is over; what was kept stays for LoadBefore until the next match. A re-run
        // that ends the match ends here.
        EndRerun();
        rb.over = true;
        rb.news.reset();
        if (rb.atTick != nullptr) rb.atTick(0);
        return;
    }
    if (rb.over && !Rerunning()) {
        for (Kept& slot : rb.ring)
            slot.tick = 0;
        rb.over = false;
    }
    if (Rerunning()) {
        Keep(tick);
        ++rb.counts.ticksRerun;
        if (tick >= rb.presentTick) EndRerun();
        return;
    }
    if (rb.atTick != nullptr) rb.atTick(tick);
    Keep(tick);
    if (!rb.news) return;
    const key_entry::Moment at = *rb.news;
    rb.news.reset();
    const Kept* from = Before(at, tick);
    if (from == nullptr) {
        ++rb.counts.tooOld;
        return;
    }
    if (from->tick == tick) return;  // this tick's own poll is still to come
    ++rb.counts.rollbacks;
    rb.presentTick = tick;
    Load(from->state);
    if (rb.host.load != nullptr) rb.host.load(from->host);
    BeginRerun();
}

}  // namespace

void Start(std::size_t ticks, sync_test::HostPlace host, void (*atTick)(std::uint64_t tick)) {
    rb = Rollback{};
    rb.ring.resize(ticks < 1 ? 1 : ticks);
    rb.host = host;
    rb.atTick = atTick;
    SetTickStart(&AtTick);
}

void Stop() {
    SetTickStart(nullptr);
    EndRerun();
    rb = Rollback{};
}

void Request(const key_entry::Moment& at) {
    if (!rb.news || at.call < rb.news->call) rb.news = at;
}

bool LoadBefore(const key_entry::Moment& at, std::uint64_t ticksWaited) {
    const Kept* from = rb.over ? Before(at, rb.lastTick) : nullptr;
    if (from == nullptr) {
        ++rb.counts.tooOld;
        return false;
    }
    ++rb.counts.rollbacks;
    rb.presentTick = rb.lastTick + 1 + ticksWaited;
    rb.over = false;
    rb.news.reset();
    LoadToResume(from->state);
    if (rb.host.load != nullptr) rb.host.load(from->host);
    BeginRerun();
    return true;
}

void RunProgramGoingBack() {
    for (bool inMatch = false;;) {
        try {
            if (inMatch)
                ResumeProgramInMatch();
            else
                RunProgram();
        } catch (const GoBack& back) {
            inMatch = LoadBefore(back.at, back.ticksWaited);
            if (!inMatch) return;
        }
    }
}

Counts Done() {
    return rb.counts;
}

}  // namespace moments::rollback
