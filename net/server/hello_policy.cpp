#include "net/server/hello_policy.h"

#include "net/server/rooms.h"

namespace net::server {

namespace {

constexpr std::size_t kMaxClientsPerRoom = 64;

Admission Refusal(std::string reason, std::string sentence) {
    Admission refused;
    refused.reason = std::move(reason);
    refused.sentence = std::move(sentence);
    return refused;
}

}  // namespace

Admission Admit(ServerState& state, const Hello& hello, const std::string& address) {
    const std::string& name = hello.name;
    if (hello.protocol != kProtocolVersion)
        return Refusal("version", "this server speaks protocol " +
                                      std::to_string(kProtocolVersion) + ", the client " +
                                      std::to_string(hello.protocol) + "; update the older one");
    // The server's own build is not told: the client knows its own, and that is enough to say
    // which one to update.
    if (hello.build != BuildId())
        return Refusal("build", "the client is build " + hello.build +
                                    " and the server another; both must be the same build "
                                    "to play together");
    if (state.stopping) return Refusal("ended", "the server is shutting down");
    std::shared_ptr<Room> target;
    if (const auto found = state.rooms.find(hello.room); found != state.rooms.end()) {
        target = found->second;
    } else {
        std::string why;
        if (hello.role == Role::Seat)
            for (const seats::BotSeat& bot : hello.bots)
                if (bot.seat == hello.seat)
                    return Refusal("seat", "cycle " + std::to_string(bot.seat) +
                                               " cannot be both yours and a bot's");
        // Computer players play for a person in the room, not for an empty audience.
        if (hello.role == Role::Watch && !hello.bots.empty())
            return Refusal("seat", "a room with computer players is made by one who plays in it");
        target = MakeRoom(state, hello, address, why);
        if (!target) return Refusal("full", why);
    }
    if (target->ended) return Refusal("ended", "the room's program has ended");
    // A name keeps its seat: asking for none gets it back; asking for another is refused.
    int held = 0;
    for (int cycle = 1; cycle <= 4; ++cycle)
        if (target->seatNames[static_cast<std::size_t>(cycle)] == name) held = cycle;
    Admission admitted;
    admitted.role = hello.role;
    admitted.seat = hello.seat;
    if (admitted.role == Role::Player && held != 0) {
        admitted.role = Role::Seat;
        admitted.seat = held;
    }
    if (target->sessions.size() >= kMaxClientsPerRoom)
        return Refusal("full", "the room has " + std::to_string(kMaxClientsPerRoom) + " clients");
    if (admitted.role == Role::Seat) {
        const auto at = static_cast<std::size_t>(admitted.seat);
        if (target->botSeats[at])
            return Refusal("seat",
                           "cycle " + std::to_string(admitted.seat) + " is a computer player's");
        if (held != 0 && held != admitted.seat)
            return Refusal("seat", name + " already plays cycle " + std::to_string(held));
        if (!target->seatNames[at].empty() && target->seatNames[at] != name)
            return Refusal("seat", "cycle " + std::to_string(admitted.seat) + " is " +
                                       target->seatNames[at] + "'s");
        target->seatNames[at] = name;
    }
    if (admitted.role == Role::Watch) admitted.seat = 0;
    admitted.room = target;
    return admitted;
}

}  // namespace net::server
