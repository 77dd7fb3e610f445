/*
 * Speaks to Redis over one blocking connection, storing each room as a hash under a prefixed key
 * that expires. Write and the second half of Read queue a batch of commands and then take the
 * replies in the same order, so the number of replies read must match the number of commands
 * queued. After a failure the caller closes the link before using it again, as Serve does. Without
 * hiredis, a second set of methods fails each call with a reason.
 */
#include "net/directory/redis_link.h"

#include <map>
#include <memory>

#include "net/directory/room_json.h"

#ifdef BRIM_HAVE_HIREDIS
#include <hiredis/hiredis.h>
#endif

namespace net::directory {

namespace {

// No call waits on Redis longer than this; the next refresh tries again.
constexpr long kTimeoutMicroseconds = 1'000'000;
// Bounds the time spent on a store holding many other keys: 100 scans with a COUNT hint of 1000
// look at roughly 100,000 keys.
constexpr int kMaxScans = 100;
// Redis runs a script as one step, so no other server can take over the key between the comparison
// and the delete. A key already gone has no owner to match and gives 0.
constexpr const char* kDeleteIfOurs =
    "if redis.call('HGET', KEYS[1], 'owner') == ARGV[1] then return redis.call('DEL', KEYS[1]) "
    "end return 0";
// HMGET answers by position, so Read pairs element i with name i. A field added here also needs
// its own placeholder and argument in that command.
const char* const kFieldNames[] = {"name",    "server", "seats_free", "free_seat",
                                   "players", "state",  "made"};

}  // namespace

RedisLink::RedisLink(std::string where) : where_(std::move(where)) {}

RedisLink::~RedisLink() {
    Close();
}

#ifdef BRIM_HAVE_HIREDIS

namespace {

struct ReplyFree {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

// The first call after queueing also sends the queued commands. Null means the connection failed,
// not that Redis refused something; a refusal comes back as an error reply.
Reply NextReply(redisContext* context) {
    void* reply = nullptr;
    if (redisGetReply(context, &reply) != REDIS_OK) return nullptr;
    return Reply(static_cast<redisReply*>(reply));
}

// The link's error, or the store's answer to a command it refused.
bool Failed(redisContext* context, const Reply& reply, std::string& why) {
    if (!reply) {
        why = context->errstr[0] != 0 ? context->errstr : "no answer";
        return true;
    }
    if (reply->type == REDIS_REPLY_ERROR) {
        why = std::string("it refused a command: ") + std::string(reply->str, reply->len);
        return true;
    }
    return false;
}

}  // namespace

bool RedisLink::Connect(std::string& why) {
    Close();
    // The constant splits into 1 second and 0 microseconds.
    const timeval timeout{kTimeoutMicroseconds / 1'000'000, kTimeoutMicroseconds % 1'000'000};
    if (where_.starts_with("/")) {
        context_ = redisConnectUnixWithTimeout(where_.c_str(), timeout);
    } else {
        // The last colon separates the port, so [::1]:6379 gives host ::1, without its brackets,
        // and port 6379. The port must be a number, as ValidStoreAddress checks, or std::stoi
        // throws.
        const std::size_t colon = where_.rfind(':');
        std::string host = where_.substr(0, colon);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        const int port = std::stoi(where_.substr(colon + 1));
        context_ = redisConnectWithTimeout(host.c_str(), port, timeout);
    }
    // hiredis reports most failures in a context that is not null and must still be freed. The
    // text is copied into why before Close frees it.
    if (context_ == nullptr || context_->err != 0) {
        why = context_ == nullptr ? "cannot connect" : context_->errstr;
        Close();
        return false;
    }
    // The timeout given at connecting covers only that step; this one bounds the reads and writes
    // of later commands.
    redisSetTimeout(context_, timeout);
    return true;
}

void RedisLink::Close() {
    if (context_ != nullptr) redisFree(context_);
    // Cleared so that a second Close, as from Connect or the destructor, does nothing.
    context_ = nullptr;
}

bool RedisLink::Write(const std::vector<RoomEntry>& rooms, const std::vector<std::string>& ended,
                      const std::string& instance, std::chrono::milliseconds ttl,
                      std::string& why) {
    if (context_ == nullptr) return false;
    const std::string life = std::to_string(ttl.count());
    int sent = 0;
    for (const RoomEntry& room : rooms) {
        const std::string key = kKeyPrefix + room.name;
        // The owner field is written with each refresh and is what the delete script compares with
        // instance.
        std::vector<std::string> words = {"HSET", key, "owner", instance};
        for (auto& [field, value] : FieldsOfEntry(room)) {
            words.push_back(field);
            words.push_back(value);
        }
        // Arguments go by pointer and length, so a value with spaces stays one argument. The
        // pointers lead into words, which must not change until the command is queued.
        std::vector<const char*> argv;
        std::vector<std::size_t> lengths;
        for (const std::string& word : words) {
            argv.push_back(word.data());
            lengths.push_back(word.size());
        }
        redisAppendCommandArgv(context_, static_cast<int>(argv.size()), argv.data(),
                               lengths.data());
        // Restarts the key's life in milliseconds on each write; without it a dead server's rooms
        // would stay listed.
        redisAppendCommand(context_, "PEXPIRE %s %s", key.c_str(), life.c_str());
        sent += 2;
    }
    for (const std::string& name : ended) {
        const std::string key = kKeyPrefix + name;
        // The 1 tells EVAL that one key follows: key becomes KEYS[1] and instance ARGV[1].
        redisAppendCommand(context_, "EVAL %s 1 %s %s", kDeleteIfOurs, key.c_str(),
                           instance.c_str());
        ++sent;
    }
    bool ok = true;
    // Two rooms and one ended name queue five commands, so five replies are read. One left behind
    // would be taken for the answer to the next command.
    for (int i = 0; i < sent; ++i) {
        const Reply reply = NextReply(context_);
        if (!reply) {
            Failed(context_, reply, why);
            return false;
        }
        if (ok && Failed(context_, reply, why)) ok = false;  // read the rest all the same
    }
    return ok;
}

bool RedisLink::Read(std::vector<RoomEntry>& rooms, std::string& why) {
    if (context_ == nullptr) return false;
    const std::string pattern = std::string(kKeyPrefix) + "*";
    std::vector<std::string> keys;
    std::string cursor = "0";
    // Stops at one key past kMaxListed at the most, or after kMaxScans pages.
    for (int scan = 0; scan < kMaxScans && keys.size() <= kMaxListed; ++scan) {
        const Reply reply(static_cast<redisReply*>(redisCommand(
            context_, "SCAN %s MATCH %s COUNT 1000", cursor.c_str(), pattern.c_str())));
        if (Failed(context_, reply, why)) return false;
        if (reply->type != REDIS_REPLY_ARRAY || reply->elements != 2 ||
            reply->element[0]->type != REDIS_REPLY_STRING ||
            reply->element[1]->type != REDIS_REPLY_ARRAY) {
            why = "it answered SCAN with something else than a cursor and keys";
            return false;
        }
        cursor.assign(reply->element[0]->str, reply->element[0]->len);
        const redisReply* found = reply->element[1];
        for (std::size_t i = 0; i < found->elements && keys.size() <= kMaxListed; ++i)
            if (found->element[i]->type == REDIS_REPLY_STRING)
                keys.emplace_back(found->element[i]->str, found->element[i]->len);
        // SCAN is complete only when its cursor returns to 0; a page without keys does not mean
        // the end.
        if (cursor == "0") break;
    }
    // The %b placeholder takes a pointer and a size_t length, so the key goes back byte for byte
    // as SCAN gave it.
    for (const std::string& key : keys)
        redisAppendCommand(context_, "HMGET %b %s %s %s %s %s %s %s", key.data(), key.size(),
                           kFieldNames[0], kFieldNames[1], kFieldNames[2], kFieldNames[3],
                           kFieldNames[4], kFieldNames[5], kFieldNames[6]);
    rooms.clear();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const Reply reply = NextReply(context_);
        // Returning early leaves rooms partly filled and replies unread; Serve ignores the list
        // then and closes the link.
        if (Failed(context_, reply, why)) return false;
        if (reply->type != REDIS_REPLY_ARRAY || reply->elements != std::size(kFieldNames)) continue;
        std::map<std::string, std::string> fields;
        // A field the hash lacks comes back as nil and is left out of the map, for EntryFromFields
        // to judge.
        for (std::size_t i = 0; i < reply->elements; ++i)
            if (reply->element[i]->type == REDIS_REPLY_STRING)
                fields[kFieldNames[i]].assign(reply->element[i]->str, reply->element[i]->len);
        // A key that expired between the scan and the read has no fields: it is simply gone.
        if (auto entry = EntryFromFields(fields)) rooms.push_back(std::move(*entry));
    }
    return true;
}

bool StoreAvailable() {
    return true;
}

#else  // built without hiredis

// Serve logs this reason once and no listing is ever stored, so ListingJson keeps answering with
// the server's own rooms.
bool RedisLink::Connect(std::string& why) {
    why = "this build has no Redis client (libhiredis-dev)";
    return false;
}

void RedisLink::Close() {}

bool RedisLink::Write(const std::vector<RoomEntry>&, const std::vector<std::string>&,
                      const std::string&, std::chrono::milliseconds, std::string& why) {
    why = "no Redis client";
    return false;
}

bool RedisLink::Read(std::vector<RoomEntry>&, std::string& why) {
    why = "no Redis client";
    return false;
}

bool StoreAvailable() {
    return false;
}

#endif

}  // namespace net::directory
