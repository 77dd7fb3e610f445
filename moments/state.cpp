/*
 * Copies the program-wide state into a State and back, reduces a State to one number, and counts
 * the ticks of a match. Save and Load mirror each other: what one gathers the other must put back,
 * and Hash has to take it in for a difference to show. The counter calls the hook from within a
 * poll, where the hook may load an older tick and so move the counter itself.
 */
#include "moments/state.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "cpuid/cpuid.h"
#include "platform/saved_state.h"

namespace moments {
namespace {

struct Hasher {
    std::uint64_t value = 0xcbf29ce484222325ull;

    // 64 bits at a time, then the tail byte by byte: the video memory is most of it.
    void Add(std::span<const std::byte> bytes) {
        std::size_t i = 0;
        // With 20 bytes, this takes the words at 0 and 8, and the tail loop takes bytes 16 to 19.
        for (; i + 8 <= bytes.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            Mix(word);
        }
        for (; i < bytes.size(); ++i)
            Mix(static_cast<std::uint64_t>(bytes[i]));
        // The length keeps runs of zeros apart: without it, one zero byte and eight of them would
        // both be a single Mix(0).
        Mix(bytes.size());
    }
    template <typename T>
    void AddValue(const T& item) {
        Add(std::as_bytes(std::span(&item, 1)));
    }
    void Mix(std::uint64_t word) {
        value = (value ^ word) * 0x100000001b3ull;
        // The multiplication carries a difference only towards the higher bits; the shift brings
        // it back down for the next round.
        value ^= value >> 29;
    }
};

void AddVideo(Hasher& h, const pc::Video& video) {
    h.AddValue(video.mode);
    h.Add(std::as_bytes(std::span(video.cells)));
    h.AddValue(video.cursorColumn);
    h.AddValue(video.cursorRow);
    h.Add(std::as_bytes(std::span(video.pixels)));
    h.Add(std::as_bytes(std::span(video.palette)));
    h.AddValue(video.backgroundColour);
}

// The buffer's keys in order and the break flag, whatever its ring's turn.
void AddKeyboard(Hasher& h, pc::Keyboard keyboard) {
    h.AddValue(keyboard.BreakPending());
    // The keyboard is a parameter by value, so popping empties this copy and not the saved buffer.
    while (const std::optional<pc::BiosKey> key = keyboard.Pop()) {
        h.AddValue(key->character);
        h.AddValue(key->scanCode);
    }
}

// Field by field: a copy need not copy the padding between them.
void AddView(Hasher& h, const seats::ArenaView& view) {
    h.AddValue(view.inMatch);
    h.AddValue(view.tick);
    h.AddValue(view.ticksSinceWipe);
    for (const seats::SeenCycle& c : view.cycles) {
        h.AddValue(c.seen);
        h.AddValue(c.alive);
        for (const int value : {c.x, c.y, c.speed, static_cast<int>(c.heading)})
            h.AddValue(value);
    }
    h.Add(std::as_bytes(std::span(view.blocked)));
    h.Add(std::as_bytes(std::span(view.last)));
    h.Add(std::as_bytes(std::span(view.fresh)));
    h.Add(std::as_bytes(std::span(view.freshCount)));
    h.AddValue(view.wiped);
    h.AddValue(view.justStarted);
}

void AddBot(Hasher& h, const seats::Bot& bot) {
    for (const int value : {bot.seat, static_cast<int>(bot.level), bot.plannedCell, bot.mapRival,
                            static_cast<int>(bot.want)})
        h.AddValue(value);
    for (const std::uint64_t value :
         {bot.random, bot.lastTick, bot.nextLook, bot.busyUntil, bot.nextMap})
        h.AddValue(value);
    for (const bool flag : {bot.apart, bot.roomy, bot.amongEquals, bot.wantSet})
        h.AddValue(flag);
}

void AddSeats(Hasher& h, const seats::SeatsState& s) {
    h.AddValue(s.kept);
    // With nothing kept, the flag alone counts, so leftovers in the other fields cannot make two
    // such states differ.
    if (!s.kept) return;
    AddView(h, s.view);
    for (const seats::Bot& bot : s.bots)
        AddBot(h, bot);
    for (const auto value : {s.press.lastClockMs, s.press.lastTick, s.press.heldUntilTick})
        h.AddValue(value);
    for (const bool flag : {s.press.clockSeen, s.press.wasInMatch})
        h.AddValue(flag);
    h.AddValue(s.press.lastPresser);
    h.Add(s.maps);
}

TickStart tickStart = nullptr;
std::uint64_t currentTick = 0;  // of the match running, from 1; 0 between matches
bool rerunning = false;
// Meaningful only while `rerunning` is set: the observer that EndRerun gives back.
key_entry::Observer heldObserver = nullptr;

}  // namespace

void Save(State& state) {
    state.machine = pc::machine;
    state.program = {.tickDelay = tickDelay,
                     .lastKey = lastKey,
                     .playerCount = playerCount,
                     .cycles = cycles,
                     .aliveCount = aliveCount,
                     .periodLeft = periodLeft,
                     .hudBar = hudBar,
                     .pixelUnderHead = pixelUnderHead,
                     .cpuClass = CpuClass};
    const std::span<const std::byte> console = ConsoleStateBytes();
    const std::span<const std::byte> graph = GraphStateBytes();
    state.services.resize(console.size() + graph.size());
    // The inner copy returns where the console's bytes end, and the graphics bytes go on from
    // there. No border is stored: Load finds it from the console's size, which must therefore be
    // the same then.
    std::copy(graph.begin(), graph.end(),
              std::copy(console.begin(), console.end(), state.services.begin()));
    state.place = key_entry::SavePlace();
    state.played = recording::SavePlayerPlace();
    seats::SaveSeats(state.seats);
    state.tick = currentTick;
}

void Load(const State& state) {
    pc::machine = state.machine;
    const ProgramVariables& p = state.program;
    tickDelay = p.tickDelay;
    lastKey = p.lastKey;
    playerCount = p.playerCount;
    cycles = p.cycles;
    aliveCount = p.aliveCount;
    periodLeft = p.periodLeft;
    hudBar = p.hudBar;
    pixelUnderHead = p.pixelUnderHead;
    CpuClass = p.cpuClass;
    const std::span<std::byte> console = ConsoleStateBytes();
    const std::span<std::byte> graph = GraphStateBytes();
    const auto middle = state.services.begin() + static_cast<std::ptrdiff_t>(console.size());
    std::copy(state.services.begin(), middle, console.begin());
    std::copy(middle, state.services.end(), graph.begin());
    key_entry::LoadPlace(state.place);
    recording::LoadPlayerPlace(state.played);
    seats::LoadSeats(state.seats);
    // The count goes back too: when tick 47's poll loads tick 40, that poll goes on as tick 40's
    // and the next one is 41.
    currentTick = state.tick;
}

// Here no poll is under way, so loading tick 40 leaves the count at 39 and the first poll makes it
// 40, calling the hook for that tick again. A saved tick is at least 1, so the subtraction cannot
// wrap.
void LoadToResume(const State& state) {
    Load(state);
    // The tick's poll, entered again, counts the tick again.
    currentTick = state.tick - 1;
}

std::uint64_t Hash(const State& state) {
    Hasher h;
    AddVideo(h, state.machine.video);
    AddKeyboard(h, state.machine.keyboard);
    const ProgramVariables& p = state.program;
    for (const std::int16_t value :
         {p.tickDelay, p.playerCount, p.aliveCount, p.periodLeft, p.pixelUnderHead, p.cpuClass})
        h.AddValue(value);
    // Apart from the list above because a braced list in a loop needs one type, and this is a
    // char.
    h.AddValue(p.lastKey);
    h.AddValue(p.cycles);
    h.AddValue(p.hudBar);
    h.Add(state.services);
    const key_entry::Place& place = state.place;
    for (const std::uint64_t value : {place.clockMs, place.call, place.drivenCall})
        h.AddValue(value);
    h.AddValue(place.begun);
    h.AddValue(place.driven);
    h.AddValue(state.played.next);
    h.AddValue(state.played.cutReached);
    AddSeats(h, state.seats);
    h.AddValue(state.tick);
    return h.value;
}

void SetTickStart(TickStart hook) {
    // There is one hook at a time: a new one replaces the last, and null removes it.
    tickStart = hook;
}

void AtTickPoll() {
    // Counted before the call, so that the hook sees, and Save stores, the number of the tick now
    // starting.
    ++currentTick;
    if (tickStart != nullptr) tickStart(currentTick);
}

void AtBlock() {
    // Cleared before the hook runs; the next match's first poll then counts from 1 again.
    currentTick = 0;
    if (tickStart != nullptr) tickStart(0);
}

void ResetTicks() {
    // A run cut short in the middle of a re-run would otherwise leave the observer detached. The
    // hook itself stays set.
    EndRerun();
    currentTick = 0;
}

void BeginRerun() {
    // A second call would put the null observer into `heldObserver` and lose the real one.
    if (rerunning) return;
    rerunning = true;
    heldObserver = key_entry::SetObserver(nullptr);
}

void EndRerun() {
    // Outside a re-run this must do nothing, or it would replace the current observer with an old
    // held one.
    if (!rerunning) return;
    rerunning = false;
    key_entry::SetObserver(heldObserver);
}

bool Rerunning() {
    return rerunning;
}

std::uint64_t CurrentTick() {
    return currentTick;
}

}  // namespace moments
