#include "net/run_ahead.h"

#include <algorithm>

#include "net/protocol.h"
#include "platform/devices/machine.h"
#include "seats/seat_keys.h"

namespace net::run_ahead {
namespace {

constexpr std::size_t kTripsKept = 8;

void News(RunAhead& ra, const key_entry::Moment& at) {
    if (!ra.news || live::Due(at, *ra.news)) ra.news = at;
}

bool Mine(const RunAhead& ra, const key_entry::Entry& entry) {
    return ra.seat != 0 && entry.seat == ra.seat && entry.origin == key_entry::Origin::Keyboard &&
           !entry.ctrlBreak;
}

// Whether what this copy hashed at `call` is what the room's must be: the stream has covered the
// call, and nothing known of it or before it is still to be taken in.
bool Final(const RunAhead& ra, const live::Stream& stream, std::uint64_t call) {
    if (!stream.anyCovered || stream.covered.call <= call) return false;
    if (ra.news && ra.news->call <= call) return false;
    return std::none_of(ra.pending.begin(), ra.pending.end(),
                        [&](const Pending& p) { return p.at.call <= call; });
}

}  // namespace

bool Ahead(const RunAhead& ra) {
    return ra.seat != 0 && ra.inMatch && !ra.stale;
}

void Came(RunAhead& ra, live::Stream& stream, std::size_t from) {
    for (std::size_t i = from; i < stream.entries.size(); ++i) {
        const recording::RecordedEntry& e = stream.entries[i];
        if (Mine(ra, e.entry) && !ra.pending.empty() && ra.pending.front().entry == e.entry) {
            const Pending p = ra.pending.front();
            ra.pending.pop_front();
            if (p.entered && p.at.clockMs == e.moment.clockMs) {
                // The room entered it at the clock this copy did: nothing to go back for, and
                // the stream's entry is the one this copy already took. (At another call only
                // where this copy's calls are not the room's, which news of its own mends.)
                if (stream.next == i)
                    ++stream.next;
                else
                    News(ra, e.moment);
                continue;
            }
            if (p.at.clockMs != e.moment.clockMs) ++ra.figures.keysMoved;
            if (p.entered) News(ra, p.at);
        }
        if (ra.anyPassed && live::Due(e.moment, ra.passed)) News(ra, e.moment);
    }
}

bool Press(RunAhead& ra, const key_entry::Entry& entry) {
    // While a match's end waits for the room, a cycle's key waits too: for the match, should it
    // go on, or for the room as ever (NewsOfMatch's caller hands it over).
    if ((!Ahead(ra) && !ra.holding) || entry.ctrlBreak || !seats::IsSeatKey(ra.seat, entry.key))
        return false;
    key_entry::Entry own = entry;
    own.origin = key_entry::Origin::Keyboard;  // as the room enters and records it
    own.seat = ra.seat;
    ra.fresh.push_back(own);
    return true;
}

void EnterDue(RunAhead& ra, live::Stream& stream, const key_entry::Moment& now,
              void (*send)(const std::string& line), std::vector<key_entry::Entry>& due) {
    // The room hashes a call's picture before its entries.
    if (now.call % kHashEvery == 0) ra.mine[now.call] = HashVideo(pc::machine.video);
    due.clear();
    live::TakeDue(stream, now, due);
    // Our keys enter, as the room enters a key stamped by the clock, at the first call at or
    // after their clock: a wait's end, which comes before the tick's poll that reads them.
    for (Pending& p : ra.pending)
        if (!p.entered && now.clockMs >= p.at.clockMs) {
            due.push_back(p.entry);
            p.entered = true;
        }
    // Keys pressed here enter at the furthest call the program has come to, the first of its clock.
    const bool frontier = !ra.anyPassed || !live::Due(now, ra.frontier) || now == ra.frontier;
    if (frontier) ra.frontier = now;
    if (frontier && (!ra.anyPassed || now.clockMs > ra.passed.clockMs)) {
        for (const key_entry::Entry& entry : ra.fresh) {
            due.push_back(entry);
            ra.pending.push_back({.at = now, .entry = entry, .entered = true});
            if (send != nullptr)
                send(KeyLine(entry, KeyStamp{.call = std::nullopt, .clockMs = now.clockMs}));
            ++ra.figures.keysSent;
        }
        ra.fresh.clear();
    }
    for (const key_entry::Entry& entry : due)
        key_entry::Enter(entry);
    ra.passed = now;
    ra.anyPassed = true;
}

std::optional<key_entry::Moment> AtTick(RunAhead& ra, live::Stream& stream, std::uint64_t tick,
                                        std::uint64_t tooOld, std::string& apartLine) {
    if (tooOld != ra.tooOld) {
        ra.tooOld = tooOld;
        ra.stale = true;
    }
    ra.inMatch = tick != 0;
    if (tick == 0) return std::nullopt;  // what is still news makes the block start again
    // Our keys the room never took: the program goes back without them.
    const std::uint64_t covered = stream.anyCovered ? stream.covered.clockMs : 0;
    while (!ra.pending.empty() && ra.pending.front().at.clockMs + kUnconfirmedMs < covered) {
        if (ra.pending.front().entered) News(ra, ra.pending.front().at);
        ra.pending.pop_front();
    }
    for (auto it = ra.mine.begin(); it != ra.mine.end() && Final(ra, stream, it->first);) {
        const auto room = stream.hashes.find(it->first);
        if (room != stream.hashes.end() && room->second != it->second && apartLine.empty())
            apartLine = MismatchLine(it->first, it->second);
        it = ra.mine.erase(it);
    }
    const std::optional<key_entry::Moment> news = ra.news;
    ra.news.reset();
    return news;
}

void AfterLoad(RunAhead& ra, live::Stream& stream, const key_entry::Place& place) {
    // Everything due at the last call before the tick's poll has entered; the rest enters again.
    const key_entry::Moment before{.clockMs = place.clockMs, .call = place.call};
    const auto due = [&](const key_entry::Moment& at) {
        return place.begun && live::Due(at, before);
    };
    stream.next = static_cast<std::size_t>(
        std::partition_point(stream.entries.begin(), stream.entries.end(),
                             [&](const recording::RecordedEntry& e) { return due(e.moment); }) -
        stream.entries.begin());
    for (Pending& p : ra.pending)
        p.entered = place.begun && p.at.clockMs <= before.clockMs;
    // What was hashed from here on is hashed again as the calls come again, or not at all.
    ra.mine.erase(ra.mine.upper_bound(before.call), ra.mine.end());
    ra.passed = before;
    ra.anyPassed = place.begun;
    ra.inMatch = true;  // a tick's start is in a match, also after the match's end was taken back
}

std::optional<key_entry::Moment> NewsOfMatch(RunAhead& ra, bool covered) {
    std::optional<key_entry::Moment> at = ra.news;
    ra.news.reset();
    ra.holding = !at && !covered;
    if (at || !covered) return at;
    // The room has passed the block: our keys it has not confirmed it took elsewhere, or never.
    for (const Pending& p : ra.pending)
        if (p.entered && (!at || live::Due(p.at, *at))) at = p.at;
    std::erase_if(ra.pending, [](const Pending& p) { return p.entered; });
    return at;
}

void StartOver(RunAhead& ra) {
    RunAhead fresh;
    fresh.seat = ra.seat;
    fresh.trips = ra.trips;
    fresh.pings = ra.pings;
    fresh.figures = ra.figures;
    ++fresh.figures.startsOver;
    fresh.catching = true;
    ra = std::move(fresh);
}

bool WentPastNews(const RunAhead& ra) {
    if (ra.seat == 0) return false;
    return ra.stale || ra.news.has_value() ||
           std::any_of(ra.pending.begin(), ra.pending.end(),
                       [](const Pending& p) { return p.entered; });
}

void KeepTime(RunAhead& ra, double nowMs, void (*send)(const std::string& line)) {
    // One ping out at a time; one that seems lost is sent again.
    const bool due = ra.pingMs < 0 ? ra.pings == 0 || nowMs - ra.lastPingMs >= kPingEveryMs
                                   : nowMs - ra.pingMs > 8 * kPingEveryMs;
    if (ra.seat == 0 || send == nullptr || !due) return;
    ClientMessage ping;
    ping.kind = ClientMessage::Kind::Ping;
    ping.token = "t" + std::to_string(++ra.pings);
    ra.pingToken = ping.token;
    ra.pingMs = nowMs;
    ra.lastPingMs = nowMs;
    send(ClientMessageLine(ping));
}

std::optional<double> Deadline(RunAhead& ra, const live::Stream& stream, std::uint64_t clockMs) {
    if (ra.trips.empty()) return std::nullopt;
    const std::optional<double> edge = live::EdgeAt(stream, clockMs);
    if (!edge) return std::nullopt;
    ra.figures.leadMs = *std::max_element(ra.trips.begin(), ra.trips.end()) + kMarginMs;
    return *edge - ra.figures.leadMs;
}

void Ponged(RunAhead& ra, const live::Stream& stream) {
    if (ra.pingMs < 0 || stream.pongToken != ra.pingToken) return;
    ra.trips.push_back(stream.pongMs - ra.pingMs);
    if (ra.trips.size() > kTripsKept) ra.trips.erase(ra.trips.begin());
    ra.figures.roundTripMs = ra.trips.back();
    ra.pingMs = -1;
}

}  // namespace net::run_ahead
