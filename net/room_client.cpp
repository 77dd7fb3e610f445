/*
 * Keeps one client's end of a room: lines from the server go into a single live stream, and the
 * program's host calls read from it what they may pass, which keys enter and when to stop. A
 * transport supplies the lines and does the waiting; nothing here blocks. A host call normally
 * waits for the stream to cover it, while a seated copy that runs ahead in a match goes on at once
 * and mends itself when later news disagrees. All of it shares one `client` object without a lock,
 * so calls must not overlap. A new stream must be begun before its lines are taken, and the source
 * installed before the program makes its host calls.
 */
#include "net/room_client.h"

#include <algorithm>

#include "platform/devices/machine.h"

namespace net::room_client {

namespace {

using live::State;

// The client: its stream, the transport's hooks, and whether the program must stop.
struct Client {
    live::Stream stream;
    Transport transport;
    Stop stop = Stop::None;
    std::vector<key_entry::Entry> due;  // kept: a call's entries, without an allocation a call
    std::string token;                  // the seat's, from the latest welcome
    // What NewLobbyLines has told: the presence line and how many chat lines.
    std::string toldPresence;
    std::uint64_t toldChats = 0;
    // Its `seat` is the switch: while it is 0, run_ahead::Ahead is false, no key is held back and
    // no ping is sent, so a spectator or a plain replay passes through the same calls unchanged.
    run_ahead::RunAhead ahead;
};

Client client;

void Send(const std::string& line) {
    if (client.transport.send != nullptr) client.transport.send(line);
}

// The first reason to stop wins. Once the state is neither Connecting nor Live, later calls change
// nothing, so a connection that closes after the room ended or an unreadable line does not
// overwrite the text the player is shown.
void StopStream(State state, const std::string& text) {
    if (client.stream.state == State::Connecting || client.stream.state == State::Live) {
        client.stream.state = state;
        client.stream.text = text;
    }
}

void PressToRoom(const key_entry::Entry& entry) {
    if (const auto line = KeyLineFor(entry)) Send(*line);
}

std::optional<std::uint64_t> NextClockInCall(std::uint64_t call) {
    return live::NextClockInCall(client.stream, call);
}

// Running ahead needs the room's present: a copy still taking the history that a late join
// brings (which has no `at` lines) replays it as a spectator does, however far the room is.
bool RunningAhead() {
    return run_ahead::Ahead(client.ahead) && client.stream.anyCovered;
}

}  // namespace

// The base is cut to fit and the suffix is kept whole, since the suffix is what tells two clients
// apart. Login "alice" gives "alice-2" for seat 2 and "alice_4711" for tag 4711 without a seat. A
// 32-bit tag makes a suffix of up to 11 characters, so kMaxNameLength must not be below that, or
// the subtraction would wrap.
std::string DefaultName(std::string_view login, Role role, int seat, std::uint32_t tag) {
    const std::string base = ValidName(login)     ? std::string(login)
                             : role == Role::Seat ? "seat"
                                                  : "player";
    // A seat's name says the seat (it comes back to it); any other client's its own tag, in
    // another form, so that no two are alike.
    const std::string suffix =
        role == Role::Seat ? "-" + std::to_string(seat) : "_" + std::to_string(tag);
    return base.substr(0, kMaxNameLength - suffix.size()) + suffix;
}

std::string HelloLine(const JoinOptions& options) {
    Hello hello;
    hello.build = std::string(BuildId());
    hello.room = options.address.room;
    hello.name = options.name;
    hello.role = options.role;
    hello.seat = options.seat;
    hello.bots = options.bots;
    // The granted token goes first because it is the newer one: `options` still holds what an
    // earlier run left, even after the server has welcomed this client.
    hello.token = client.token.empty() ? options.token : client.token;
    return net::HelloLine(hello);
}

const std::string& Token() {
    return client.token;
}

std::vector<std::string> PresenceLines(const ServerMessage& presence) {
    std::vector<std::string> lines;
    lines.push_back(presence.name.empty() ? "nobody owns the room"
                                          : presence.name + " owns the room");
    for (std::size_t i = 0; i < presence.seats.size(); ++i) {
        const SeatPresence& seat = presence.seats[i];
        std::string line = "cycle " + std::to_string(i + 1) + ": ";
        switch (seat.kind) {
            case SeatPresence::Kind::Free:
                line += "free";
                break;
            case SeatPresence::Kind::Bot:
                line += "computer player (" + std::string(seats::LevelName(seat.level)) + ")";
                break;
            case SeatPresence::Kind::Here:
                line += seat.name;
                break;
            case SeatPresence::Kind::Away:
                line += seat.name + " (away, kept a minute)";
                break;
        }
        lines.push_back(line);
    }
    lines.push_back(std::to_string(presence.spectators) +
                    (presence.spectators == 1 ? " spectator" : " spectators"));
    return lines;
}

std::vector<std::string> NewLobbyLines() {
    std::vector<std::string> lines;
    const live::Stream& stream = client.stream;
    if (stream.anyPresence) {
        // The presence is compared as its whole protocol line, so a change in any part that line
        // carries tells the full lobby again, and a repeated identical message tells nothing.
        const std::string now = ServerMessageLine(stream.presence);
        if (now != client.toldPresence) {
            client.toldPresence = now;
            lines = PresenceLines(stream.presence);
        }
    }
    // The chat lines that came since (at most the ones kept).
    const std::uint64_t fresh =
        std::min<std::uint64_t>(stream.chats - client.toldChats, stream.chat.size());
    for (std::size_t i = stream.chat.size() - fresh; i < stream.chat.size(); ++i)
        lines.push_back(SaidLine(stream.chat[i]));
    client.toldChats = stream.chats;
    return lines;
}

std::string SaidLine(const std::pair<std::string, std::string>& said) {
    return (said.first.empty() ? "the room" : said.first) + ": " + said.second;
}

// Trimming comes before the command test, so "/free " becomes "/free", matches no command prefix
// and gets the list of commands as its answer. `why` is written only when nothing is returned.
std::optional<std::string> TypedLine(std::string_view typed, std::string& why) {
    while (!typed.empty() && typed.back() == ' ')
        typed.remove_suffix(1);
    while (!typed.empty() && typed.front() == ' ')
        typed.remove_prefix(1);
    if (typed.empty()) {
        why = "there is nothing to say";
        return std::nullopt;
    }
    std::string line;
    if (typed.front() != '/') {
        line = ChatLine(typed);
    } else if (typed.starts_with("/free ") || typed.starts_with("/owner ") ||
               typed.starts_with("/bot ")) {
        line = std::string(typed.substr(1));
    } else {
        why = "the commands are /free N, /owner NAME, /bot N LEVEL and /bot N off";
        return std::nullopt;
    }
    // The line is put through the protocol's own parser before it is handed out, so the limits on
    // cycles, levels and chat length are not repeated here.
    std::string parseWhy;
    const std::optional<ClientMessage> message = ParseClientMessage(line, parseWhy);
    if (!message) {
        // Only the three known commands get this far with a slash, so the first letter is enough
        // to choose the sentence.
        why = typed.front() != '/' ? "a chat line is 1 to " + std::to_string(kMaxChatLength) +
                                         " printable characters"
              : typed.starts_with("/f") ? "/free takes a cycle, 1 to 4"
              : typed.starts_with("/b")
                  ? "/bot takes a cycle, 1 to 4, and a level (random, easy, normal, hard) or off"
                  : "/owner takes a player's name";
        return std::nullopt;
    }
    return line;
}

void Begin(const Transport& transport) {
    // The token and `toldPresence` are left alone: the next hello can still claim the same seat,
    // and an unchanged lobby is not told again. `toldChats` has to go back with the new stream's
    // own count, or the unsigned subtraction in NewLobbyLines would wrap.
    client.stream = live::Stream{};
    client.toldChats = 0;
    client.transport = transport;
    client.stop = Stop::None;
}

void Take(const std::string& line, double nowMs) {
    if (!Waiting()) return;  // after an unreadable line, or the end: nothing more counts
    // Both values are noted before live::Take changes the stream. Afterwards the old size is the
    // index of the first new entry, which run_ahead::Came starts from, and a changed `pongMs`
    // shows that a pong came.
    const std::size_t entries = client.stream.entries.size();
    const double pong = client.stream.pongMs;
    const live::Took took = live::Take(client.stream, line, nowMs);
    if (client.stream.entries.size() > entries)
        run_ahead::Came(client.ahead, client.stream, entries);
    if (client.stream.pongMs != pong) run_ahead::Ponged(client.ahead, client.stream);
    // Copied out of the stream because Begin replaces the stream, while the token must last for
    // the next hello.
    if (!client.stream.token.empty()) client.token = client.stream.token;
    if (took.recordingLine && client.transport.keep != nullptr) client.transport.keep(line);
    if (!took.reply.empty()) Send(took.reply);
    if (!took.readable) {
        // The state is set before the connection is closed, so a Lost that follows from the close
        // finds the stream already stopped and keeps this sentence.
        StopStream(State::Lost, "the server sent a message this client cannot read");
        if (client.transport.close != nullptr) client.transport.close();
    }
}

void Lost(const std::string& text) {
    StopStream(State::Lost, text);
}

const live::Stream& Stream() {
    return client.stream;
}

bool Waiting() {
    return client.stream.state == State::Connecting || client.stream.state == State::Live;
}

bool Answered() {
    return client.stream.headerDone || !Waiting();
}

// `refused` is set either way, `header` only on true and `error` only on false. A stream that
// ended with its header still open gets one attempt to finish it from what has come, before it
// counts as a failure.
bool Header(recording::Header& header, std::string& error, bool& refused) {
    live::Stream& stream = client.stream;
    if (!stream.headerDone && stream.state == State::Ended) live::FinishHeader(stream);
    refused = stream.refused;
    if (stream.headerDone) {
        header = stream.header;
        return true;
    }
    error = refused               ? RefusalSentence(stream.text)
            : stream.text.empty() ? "the stream ended before the room's recording began"
                                  : stream.text;
    return false;
}

// Rewinding makes the replay begin at the stream's first entry again without losing what was
// received. The seat comes from the role the server granted, not the one asked for, so a client
// let in only to watch never runs ahead.
void InstallSource(void (*enterDue)(const key_entry::Moment& now), bool runAhead) {
    live::Rewind(client.stream);
    client.stop = Stop::None;
    client.ahead = {};
    if (runAhead && client.stream.role == Role::Seat) client.ahead.seat = client.stream.seat;
    key_entry::SetSource({.enterDue = enterDue != nullptr ? enterDue : &EnterDue,
                          .nextClockInCall = &NextClockInCall});
    key_entry::SetPressOutlet(&PressToRoom);
}

// A copy running ahead does not wait for coverage. A stopped stream also lets the call through,
// because waiting would never end; EnterDue then sets Stop::Ended if the call is not covered.
bool Passes(const key_entry::Moment& now) {
    return RunningAhead() || live::Covers(client.stream, now) || !Waiting();
}

// Once a stop is set, nothing more enters until InstallSource, StartOverInPlace or Begin clears
// it.
void EnterDue(const key_entry::Moment& now) {
    if (client.stop != Stop::None) return;
    run_ahead::RunAhead& ahead = client.ahead;
    if (RunningAhead()) {
        run_ahead::EnterDue(ahead, client.stream, now, &Send, client.due);
        return;
    }
    // Reached when the copy no longer runs ahead, for instance after a match. If news or its own
    // unconfirmed keys remain, its state may already differ from the room's, so it must stop
    // before it follows the stream.
    if (run_ahead::WentPastNews(ahead)) {
        client.stop = Stop::Behind;
        return;
    }
    ahead.passed = ahead.frontier = now;
    ahead.anyPassed = true;
    if (!live::Covers(client.stream, now)) {
        client.stop = Stop::Ended;
        return;
    }
    // The picture is compared before this call's entries go in, as the room's hash was taken at
    // that point; entering the keys first would compare different moments.
    if (const auto mine = live::Disagreement(client.stream, now.call, pc::machine.video)) {
        Send(live::MismatchLine(now.call, *mine));
        client.stop = Stop::Apart;  // the host starts again before the program goes on
        return;
    }
    client.due.clear();
    live::TakeDue(client.stream, now, client.due);
    for (const key_entry::Entry& entry : client.due)
        key_entry::Enter(entry);
}

Stop Stopped() {
    return client.stop;
}

// A returned clock never goes back for an entry or after a wait. With the clock at 5000, an entry
// stamped 4980 gives 5000; after an empty wait with the room covered to 5300, it gives 5300.
BlockStep InBlock(std::uint64_t call, std::uint64_t clockMs, bool waited) {
    using Kind = live::BlockStep::Kind;
    const live::BlockStep step = live::InBlock(client.stream, call, clockMs);
    switch (step.kind) {
        case Kind::Entry:
            return {BlockStep::Kind::Clock, std::max(clockMs, step.clockMs)};
        case Kind::Clock:
            return {BlockStep::Kind::Clock, step.clockMs};
        case Kind::Apart:
            // The room passed this block with no entry for it: this program is not the room's.
            client.stop = Stop::Apart;
            return {BlockStep::Kind::Stop, 0};
        case Kind::None:
            break;
    }
    if (!Waiting()) {
        // A stop already set is kept, since Apart or Behind makes the program start again, while
        // Ended does not say so.
        if (client.stop == Stop::None) client.stop = Stop::Ended;
        return {BlockStep::Kind::Stop, 0};
    }
    if (!waited) return {};
    const std::uint64_t covered = client.stream.anyCovered ? client.stream.covered.clockMs : 0;
    return {BlockStep::Kind::Clock, std::max(clockMs, covered)};
}

bool FastForwarding(std::uint64_t clockMs) {
    return live::FastForwarding(client.stream, clockMs);
}

// Ahead of the room, the deadline is the stream's edge less the lead, but at least half a tick
// after the previous one, so catching up is spread over ticks. With `ms` 55 and the previous
// deadline at 1000, an edge-based 990 becomes 1027 and 1040 stays. Before a round trip is
// measured, or with no edge known, the ordinary playout applies.
double PlayoutDeadline(std::uint64_t clockMs, std::uint32_t ms, double previousMs) {
    if (RunningAhead())
        if (const std::optional<double> ahead =
                run_ahead::Deadline(client.ahead, client.stream, clockMs)) {
            // NOLINTNEXTLINE(bugprone-integer-division): half a tick, in whole milliseconds
            return std::max(*ahead, previousMs + static_cast<double>(ms / 2));
        }
    return live::PlayoutDeadline(client.stream, clockMs, ms, previousMs);
}

void PressHere(const key_entry::Entry& entry) {
    // A copy behind the room (catching up after a start, or replaying what the room already
    // played) has nothing to run ahead of: a key stamped with its past moment would only come back
    // as news too old to go back for. The room takes it as ever, and the stream brings it.
    const run_ahead::RunAhead& ahead = client.ahead;
    const bool behind = ahead.catching || !client.stream.anyCovered ||
                        (ahead.anyPassed && live::Covers(client.stream, ahead.frontier));
    // A key that run_ahead::Press takes is not sent here: it waits in `fresh` until EnterDue
    // enters it and sends it with its clock. Sending it here too would give the room the key
    // twice. Keys it declines, such as Ctrl-Break or one that is not the seat's, go out at once
    // without a stamp.
    if (behind || !run_ahead::Press(client.ahead, entry)) PressToRoom(entry);
}

std::optional<key_entry::Moment> AtTick(std::uint64_t tick, std::uint64_t tooOld) {
    std::string apart;
    const std::optional<key_entry::Moment> news =
        run_ahead::AtTick(client.ahead, client.stream, tick, tooOld, apart);
    // The mismatch is sent only with the stop that it causes, so one already set is neither
    // replaced nor reported again. The news is returned even then, so the caller has to look at
    // Stopped as well.
    if (!apart.empty() && client.stop == Stop::None) {
        Send(apart);
        client.stop = Stop::Apart;
    }
    return news;
}

MatchEnd EndOfMatch(const key_entry::Moment& next) {
    // A stopped stream counts as covering the block, since no further news of the match can come
    // and waiting would not end.
    const bool covered = live::Covers(client.stream, next) || !Waiting();
    // Asked before `covered` is tested, because NewsOfMatch also sets whether keys pressed
    // meanwhile are held. News goes first: the match must be taken back and played again before
    // its end can be confirmed.
    if (const auto at = run_ahead::NewsOfMatch(client.ahead, covered))
        return {MatchEnd::Kind::News, *at};
    if (!covered) return {};
    // The match is over: the keys pressed while it waited go to the room as ever.
    for (const key_entry::Entry& entry : client.ahead.fresh)
        PressToRoom(entry);
    client.ahead.fresh.clear();
    return {MatchEnd::Kind::Confirmed, {}};
}

void AfterLoad(const key_entry::Place& place) {
    run_ahead::AfterLoad(client.ahead, client.stream, place);
}

// Unlike InstallSource, this keeps the seat, the measured round trips and the figures, and marks
// the copy as catching up. The key entry's source and press outlet stay as installed.
void StartOverInPlace() {
    live::Rewind(client.stream);
    client.stop = Stop::None;
    run_ahead::StartOver(client.ahead);
}

bool Catching(std::uint64_t clockMs) {
    run_ahead::RunAhead& ahead = client.ahead;
    if (!ahead.catching) return false;
    // Caught up once at the stream's edge: from there on it runs ahead again.
    const live::Stream& stream = client.stream;
    // Cleared for good until the next start over: with the room covered to 90000, a clock of 89950
    // is still catching up and 90000 is not, even if the room moves further on afterwards.
    if (!stream.anyCovered || clockMs >= stream.covered.clockMs) ahead.catching = false;
    return ahead.catching;
}

void KeepTime(double nowMs) {
    if (client.stream.state == State::Live) run_ahead::KeepTime(client.ahead, nowMs, &Send);
}

bool Ahead() {
    return RunningAhead();
}

run_ahead::Figures AheadFigures() {
    return client.ahead.figures;
}

Role GrantedRole() {
    return client.stream.role;
}

// The line carries no clock stamp, unlike the keys run_ahead::EnterDue sends, so it names no
// moment at which this copy entered the key.
std::optional<std::string> KeyLineFor(const key_entry::Entry& entry) {
    if (client.stream.state != State::Live || client.stream.role == Role::Watch)
        return std::nullopt;
    return KeyLine(entry);
}

std::string StoppedText() {
    const live::Stream& stream = client.stream;
    if (stream.state == State::Ended)
        return "the room's program ended (exit code " + std::to_string(stream.endCode) + ")";
    if (stream.refused) return RefusalSentence(stream.text);
    return stream.text.empty() ? "the stream stopped" : stream.text;
}

int StoppedStatus() {
    return client.stream.refused ? kStatusRefused : kStatusServerGone;
}

}  // namespace net::room_client
