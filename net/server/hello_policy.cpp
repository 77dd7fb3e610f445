#include "net/server/hello_policy.h"

#include "net/server/load.h"
#include "net/server/rooms.h"
#include "net/server/seat_policy.h"

namespace net::server {

namespace {

Admission Refusal(std::string reason, std::string sentence) {
    Admission refused;
    refused.reason = std::move(reason);
    refused.sentence = std::move(sentence);
    return refused;
}

}  // namespace

Admission Admit(ServerState& state, const Hello& hello, const std::string& address,
                std::size_t thread) {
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
    Admission joined;
    const std::lock_guard lock(state.mutex);
    if (const auto found = state.rooms.find(hello.room); found != state.rooms.end()) {
        joined.room = found->second;
        return joined;
    }
    {
        // Watching never makes a room: a mistyped name would make an empty one.
        if (hello.role == Role::Watch)
            return Refusal("room", "there is no room named " + hello.room + " to watch");
        std::string why;
        if (hello.role == Role::Seat)
            for (const seats::BotSeat& bot : hello.bots)
                if (bot.seat == hello.seat)
                    return Refusal("seat", "cycle " + std::to_string(bot.seat) +
                                               " cannot be both yours and a bot's");
        // A new room only while the rooms on its thread keep their pace; joining one costs
        // little.
        if (why = Overloaded(state, thread); !why.empty()) {
            Log("refused a new room " + hello.room + " for " + hello.name + ": " + why);
            return Refusal("full", why);
        }
        joined.room = MakeRoom(state, hello, address, thread, why);
        if (!joined.room) return Refusal("full", why);
        joined.made = true;
    }
    return joined;
}

Admission TakeSeat(Room& room, const Hello& hello, bool made) {
    const SeatChoice choice = ChooseSeat(room.holds, hello, SeatClock::now());
    if (choice.refused) return Refusal(choice.reason, choice.sentence);
    Admission admitted;
    admitted.role = choice.role;
    admitted.seat = choice.seat;
    if (choice.role == Role::Seat) {
        SeatHold& hold = room.holds[static_cast<std::size_t>(choice.seat)];
        if (!choice.rejoined) {
            hold = {};
            hold.token = NewToken();
        }
        hold.name = hello.name;
        admitted.token = hold.token;
    } else if (!hello.token.empty() && SameToken(hello.token, room.ownerToken)) {
        admitted.token = room.ownerToken;  // a watching owner, back
    } else {
        admitted.token = NewToken();  // a spectator's own, should it own the room
    }
    // A room resumed after a restart knows its owner's name and no token: the owner's first
    // hello under that name takes the ownership back with a token of its own.
    if (made || (room.ownerToken.empty() && hello.name == room.owner)) {
        room.ownerToken = admitted.token;
        room.owner = hello.name;
    }
    admitted.room = room.shared_from_this();
    return admitted;
}

}  // namespace net::server
