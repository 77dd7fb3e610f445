/*
 * Decides a hello's cycle from the holds and the time passed in, and makes and compares the tokens
 * that prove a seat. ChooseSeat tries the token first, then the role asked for, with SeatFree
 * judging both a named cycle and the search for any. It changes no hold, so the caller must record
 * a seat given before it decides the next hello.
 */
#include "net/server/seat_policy.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace net::server {

bool SeatFree(const SeatHold& hold, SeatClock::time_point now) {
    if (hold.bot) return false;
    // A person gone 59 seconds still keeps the seat; at exactly 60 it is free.
    return hold.name.empty() || (!hold.here && now - hold.left >= kSeatHold);
}

SeatChoice ChooseSeat(const SeatHolds& holds, const Hello& hello, SeatClock::time_point now) {
    SeatChoice choice;
    // A token takes its seat back, whatever the hello asks, unless it asks to watch.
    if (!hello.token.empty() && hello.role != Role::Watch) {
        int found = 0;
        for (int cycle = 1; cycle <= 4; ++cycle) {
            const SeatHold& hold = holds[static_cast<std::size_t>(cycle)];
            // A cycle with no token is never matched. The time away doesn't count here: the token
            // works after the minute too, while the hold still has it.
            if (!hold.token.empty() && SameToken(hold.token, hello.token)) found = cycle;
        }
        if (found != 0) {
            choice.role = Role::Seat;
            choice.seat = found;
            choice.rejoined = true;
            return choice;
        }
    }
    switch (hello.role) {
        case Role::Watch:
            return choice;
        case Role::Seat: {
            // The seat is used as the index, so it must be 1 to 4 by now.
            const SeatHold& hold = holds[static_cast<std::size_t>(hello.seat)];
            const std::string cycle = "cycle " + std::to_string(hello.seat);
            choice.refused = !SeatFree(hold, now);
            choice.reason = "seat";
            if (hold.bot)
                choice.sentence = cycle + " is a computer player's";
            else if (hold.here)
                choice.sentence = cycle + " is taken by " + hold.name;
            else
                choice.sentence =
                    cycle + " is kept for " + hold.name + ", who left less than a minute ago";
            // The refusal above was worded before this was known; a free cycle clears it.
            if (!choice.refused) {
                choice.reason.clear();
                choice.sentence.clear();
                choice.role = Role::Seat;
                choice.seat = hello.seat;
            }
            return choice;
        }
        case Role::AnySeat:
            break;
    }
    for (int cycle = 1; cycle <= 4; ++cycle)
        if (SeatFree(holds[static_cast<std::size_t>(cycle)], now)) {
            choice.role = Role::Seat;
            choice.seat = cycle;
            return choice;
        }
    return choice;  // every cycle is taken: a spectator
}

bool SameToken(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char differ = 0;
    // No early exit: one differing bit anywhere leaves `differ` nonzero to the end.
    for (std::size_t i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

std::string NewToken() {
    std::uint8_t bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // May give fewer bytes than asked, so the loop goes on from `got`.
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("the system's random source failed");
        got += static_cast<std::size_t>(n);
    }
    constexpr const char* kHex = "0123456789abcdef";
    std::string token;
    for (const std::uint8_t byte : bytes) {
        // High half first: 0xA7 becomes "a7".
        token += kHex[byte >> 4];
        token += kHex[byte & 15];
    }
    return token;
}

}  // namespace net::server
