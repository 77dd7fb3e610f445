/*
 * Keeps the client's side of a room's stream. Take parses each server line and files it in the
 * Stream; the program's side then asks what is due, whether a call is covered, whether its picture
 * agrees and when a wait should end. Header lines are gathered as text and parsed once, when the
 * first entry, `at`, hash or end needs them. Entries are appended in order and read through the
 * cursor `next`, so the program can start again without losing them. Arrival times feed EdgeAt and
 * PlayoutDeadline.
 */
#include "net/live_replay.h"

#include <algorithm>

#include "recording/reader.h"

namespace net::live {

namespace {

// How much of the stream's recent past the jitter buffer measures, and its margin.
constexpr double kJitterWindowMs = 5000;
constexpr double kJitterMarginMs = 2;
constexpr double kMaxJitterMs = 1000;

// A full ring gives up its oldest arrival before the new one goes in. The second number stored is
// local time less stream clock: an `at` for clock 10000 that comes at 10250 gives 250, and a later
// one that gives 290 was 40 ms slower.
void NoteArrival(Arrivals& arrivals, double nowMs, std::uint64_t clockMs) {
    if (arrivals.count == Arrivals::kMost) {
        arrivals.first = (arrivals.first + 1) % Arrivals::kMost;
        --arrivals.count;
    }
    arrivals.ring[(arrivals.first + arrivals.count++) % Arrivals::kMost] = {
        nowMs, nowMs - static_cast<double>(clockMs)};
    // The arrival just added is never older than the window, so at least one stays however long
    // the stream was silent.
    while (arrivals.count > 0 && arrivals.ring[arrivals.first].first < nowMs - kJitterWindowMs) {
        arrivals.first = (arrivals.first + 1) % Arrivals::kMost;
        --arrivals.count;
    }
}

// The first entry ends the header, which must parse before an entry is kept. Neither call nor
// clock may go back, though equal moments may follow each other; TakeDue relies on this order to
// stop at the first entry that is not due.
bool TakeEntry(Stream& stream, const recording::RecordedEntry& entry) {
    if (!FinishHeader(stream)) return false;
    if (!stream.entries.empty()) {
        const key_entry::Moment& last = stream.entries.back().moment;
        if (entry.moment.call < last.call || entry.moment.clockMs < last.clockMs) return false;
    }
    stream.entries.push_back(entry);
    return true;
}

// The k-th smallest of `values` (0: the least), which it reorders: Hoare's selection, by hand
// rather than std::nth_element, which would cost the page a kilobyte.
double KthSmallest(std::vector<double>& values, std::size_t k) {
    std::size_t lo = 0;
    std::size_t hi = values.size();  // the k-th is in [lo, hi)
    while (hi - lo > 1) {
        // The pivot is one of the values, so the equal part holds at least one and every pass
        // narrows the range or returns.
        const double pivot = values[lo + (hi - lo) / 2];
        // [lo, less) < pivot, [less, more) == pivot, [more, hi) > pivot.
        std::size_t less = lo, i = lo, more = hi;
        while (i < more) {
            if (values[i] < pivot)
                std::swap(values[i++], values[less++]);
            else if (values[i] > pivot)
                std::swap(values[i], values[--more]);
            else
                ++i;
        }
        if (k < less)
            hi = less;
        else if (k >= more)
            lo = more;
        else
            return pivot;
    }
    return values[k];
}

Took Unreadable() {
    Took took;
    took.readable = false;
    return took;
}

}  // namespace

bool Due(const key_entry::Moment& at, const key_entry::Moment& now) {
    return at.call < now.call || (at.call == now.call && at.clockMs <= now.clockMs);
}

void Rewind(Stream& stream) {
    stream.next = 0;
    // Means no call was checked; zero would make Disagreement skip call 0. Entries and hashes
    // stay, to be played and compared again.
    stream.checkedCall = ~std::uint64_t{0};
}

bool FinishHeader(Stream& stream) {
    if (stream.headerDone) return true;
    recording::Recording read;
    std::string rest;
    recording::ReadError error;
    if (!recording::Read(stream.headerText, read, rest, error) || !read.isRecording) return false;
    stream.header = read.header;
    stream.headerDone = true;
    return true;
}

Took Take(Stream& stream, const std::string& line, double nowMs) {
    Took took;
    const std::optional<ServerMessage> m = ParseServerMessage(line);
    if (!m) return Unreadable();
    using Kind = ServerMessage::Kind;
    const bool anytime = m->kind == Kind::Welcome || m->kind == Kind::Refused ||
                         m->kind == Kind::Ping || m->kind == Kind::Pong ||
                         m->kind == Kind::Presence || m->kind == Kind::Chat ||
                         m->kind == Kind::Note;
    if (!anytime && !stream.welcomed) return Unreadable();
    switch (m->kind) {
        case Kind::Welcome:
            if (stream.welcomed) return Unreadable();
            stream.welcomed = true;
            stream.state = State::Live;
            stream.role = m->role;
            stream.seat = m->seat;
            stream.token = m->token;
            stream.owner = m->owner;
            break;
        case Kind::Presence:
            stream.presence = *m;
            stream.anyPresence = true;
            break;
        case Kind::Chat:
        case Kind::Note:
            // Room is made before adding, so the list stays within kChatKept. Its size then stops
            // telling whether a line came, but `chats` still does.
            if (stream.chat.size() == kChatKept) stream.chat.erase(stream.chat.begin());
            stream.chat.emplace_back(m->name, m->text);
            ++stream.chats;
            break;
        case Kind::Refused:
            // Before the welcome this turns down the hello; after it, the same message ends a
            // connection that had been accepted.
            stream.state = stream.welcomed ? State::Lost : State::Refused;
            stream.text = m->text;
            stream.refused = true;
            break;
        case Kind::Recording:
            took.recordingLine = true;
            if (m->line.kind == recording::Line::Kind::Enter) {
                took.readable = TakeEntry(stream, m->line.entry);
            } else if (stream.headerDone) {
                // Only comments come after the header.
                took.readable = m->line.kind == recording::Line::Kind::Comment;
            } else {
                stream.headerText += line + "\n";
            }
            break;
        case Kind::At:
            if (!FinishHeader(stream)) return Unreadable();
            // Coverage may stand still but not go back, since the program may already have run up
            // to the earlier moment.
            if (stream.anyCovered && (m->moment.call < stream.covered.call ||
                                      m->moment.clockMs < stream.covered.clockMs))
                return Unreadable();
            stream.covered = m->moment;
            stream.anyCovered = true;
            NoteArrival(stream.arrivals, nowMs, m->moment.clockMs);
            break;
        case Kind::Hash:
            if (!FinishHeader(stream)) return Unreadable();
            stream.hashes[m->moment.call] = m->hash;
            break;
        case Kind::End:
            if (!FinishHeader(stream)) return Unreadable();
            stream.state = State::Ended;
            stream.endCode = m->code;
            break;
        case Kind::Ping:
            took.reply = PongLine(m->text);
            break;
        case Kind::Pong:
            stream.pongToken = m->text;
            stream.pongMs = nowMs;
            break;
    }
    return took;
}

bool Covers(const Stream& stream, const key_entry::Moment& now) {
    return stream.anyCovered &&
           (stream.covered.call > now.call ||
            (stream.covered.call == now.call && stream.covered.clockMs >= now.clockMs));
}

std::optional<std::uint64_t> Disagreement(Stream& stream, std::uint64_t call,
                                          const pc::Video& video) {
    if (stream.checkedCall == call) return std::nullopt;
    // Marked before the lookup, so a call without a hash is not looked up again either. A hash
    // that came later would go unseen, which is why the stream must cover the call first.
    stream.checkedCall = call;
    const auto hash = stream.hashes.find(call);
    if (hash == stream.hashes.end()) return std::nullopt;
    const std::uint64_t mine = HashVideo(video);
    if (mine == hash->second) return std::nullopt;
    return mine;
}

void TakeDue(Stream& stream, const key_entry::Moment& now, std::vector<key_entry::Entry>& due) {
    while (stream.next < stream.entries.size() && Due(stream.entries[stream.next].moment, now))
        due.push_back(stream.entries[stream.next++].entry);
}

std::optional<std::uint64_t> NextClockInCall(const Stream& stream, std::uint64_t call) {
    // Only a later call rules the entry out, so one left over from an earlier call counts as well.
    if (stream.next >= stream.entries.size() || stream.entries[stream.next].moment.call > call)
        return std::nullopt;
    return stream.entries[stream.next].moment.clockMs;
}

BlockStep InBlock(const Stream& stream, std::uint64_t call, std::uint64_t clockMs) {
    // The entry is looked for first, because the room may be at a later call while this call's
    // entry still waits here. Only without one does a later covered call mean Apart.
    if (const auto next = NextClockInCall(stream, call)) return {BlockStep::Kind::Entry, *next};
    if (!stream.anyCovered) return {};
    if (stream.covered.call > call) return {BlockStep::Kind::Apart, 0};
    if (stream.covered.clockMs > clockMs) return {BlockStep::Kind::Clock, stream.covered.clockMs};
    return {};
}

std::optional<double> EdgeAt(const Stream& stream, std::uint64_t clockMs) {
    const Arrivals& arrivals = stream.arrivals;
    if (arrivals.count == 0) return std::nullopt;
    // The least offset belongs to the quickest arrival: with 250, 240 and 300 kept, clock 10000 is
    // expected at 10240.
    double floor = arrivals.ring[arrivals.first].second;
    for (std::size_t i = 1; i < arrivals.count; ++i)
        floor = std::min(floor, arrivals.ring[(arrivals.first + i) % Arrivals::kMost].second);
    return floor + static_cast<double>(clockMs);
}

bool FastForwarding(const Stream& stream, std::uint64_t clockMs) {
    // With the stream at 5000, a program at 3999 fast-forwards and one at 4000 does not.
    return stream.anyCovered && stream.covered.clockMs > clockMs + kFastForwardMs;
}

double PlayoutDeadline(const Stream& stream, std::uint64_t clockMs, std::uint32_t ms,
                       double previousMs) {
    const Arrivals& arrivals = stream.arrivals;
    // With no arrivals to measure, the wait lasts its full length from the previous end.
    if (arrivals.count == 0) return previousMs + ms;
    std::vector<double> offsets(arrivals.count);
    for (std::size_t i = 0; i < arrivals.count; ++i)
        offsets[i] = arrivals.ring[(arrivals.first + i) % Arrivals::kMost].second;
    // The earliest arrivals are the stream without delay; the rest came late by the difference.
    const double floor = *std::min_element(offsets.begin(), offsets.end());
    for (double& offset : offsets)
        offset -= floor;
    // The index stays below the size: 20 arrivals give 19, the greatest, and 1 gives 0. The cap
    // comes after the margin, so the added delay is at most 1000 ms in all.
    const double jitter =
        std::min(KthSmallest(offsets, offsets.size() * 95 / 100) + kJitterMarginMs, kMaxJitterMs);
    // With floor 240, clock 10000 and jitter 12 the target is 10252. If the previous wait ended at
    // 10240 and `ms` is 55, the limit below is 10267 and wins.
    const double target = floor + static_cast<double>(clockMs) + jitter;
    // Behind the schedule, at most double speed: never a burst of ticks.
    // NOLINTNEXTLINE(bugprone-integer-division): half a tick, in whole milliseconds
    return std::max(target, previousMs + static_cast<double>(ms / 2));
}

}  // namespace net::live
