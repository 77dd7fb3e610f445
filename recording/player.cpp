#include "recording/player.h"

#include <algorithm>

namespace recording {

namespace {

struct Player {
    std::vector<RecordedEntry> entries;
    std::size_t next = 0;
    bool cut = false;
    bool cutReached = false;
};

Player player;

// An entry is due once the run has reached its moment. In a replay of the same program every
// entry is met exactly at its moment; one whose moment was passed (a recording of a different
// build) still enters at the next chance rather than never.
bool Due(const key_entry::Moment& at, const key_entry::Moment& now) {
    return at.call < now.call || (at.call == now.call && at.clockMs <= now.clockMs);
}

void EnterDue(const key_entry::Moment& now) {
    while (player.next < player.entries.size() && Due(player.entries[player.next].moment, now))
        key_entry::Enter(player.entries[player.next++].entry);
    // Past the last entry's call, a cut recording no longer knows what was pressed.
    if (player.cut && PlayedAll() &&
        (player.entries.empty() || now.call > player.entries.back().moment.call))
        player.cutReached = true;
}

std::optional<std::uint64_t> NextClockInCall(std::uint64_t call) {
    if (player.next == player.entries.size()) {
        // Blocked for a key that a cut recording cannot give.
        if (player.cut) player.cutReached = true;
        return std::nullopt;
    }
    const key_entry::Moment& at = player.entries[player.next].moment;
    if (at.call > call) return std::nullopt;
    return at.clockMs;
}

}  // namespace

void Play(std::vector<RecordedEntry> entries, bool cut) {
    player.entries = std::move(entries);
    player.next = 0;
    player.cut = cut;
    player.cutReached = false;
    key_entry::SetSource({.enterDue = &EnterDue, .nextClockInCall = &NextClockInCall});
}

void Add(const RecordedEntry& entry) {
    const auto at =
        std::upper_bound(player.entries.begin(), player.entries.end(), entry.moment,
                         [](const key_entry::Moment& m, const RecordedEntry& e) {
                             return m.call < e.moment.call ||
                                    (m.call == e.moment.call && m.clockMs < e.moment.clockMs);
                         });
    const auto index = static_cast<std::size_t>(at - player.entries.begin());
    player.entries.insert(at, entry);
    if (index < player.next) ++player.next;  // behind the run: entered when it goes back
}

bool PlayedAll() {
    return player.next == player.entries.size();
}

bool CutReached() {
    return player.cutReached;
}

PlayerPlace SavePlayerPlace() {
    return {.next = player.next, .cutReached = player.cutReached};
}

void LoadPlayerPlace(const PlayerPlace& place) {
    player.next = place.next;
    player.cutReached = place.cutReached;
}

}  // namespace recording
