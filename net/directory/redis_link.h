// The directory's one connection to Redis, used only by the directory's thread: blocking calls,
// each bounded by a timeout, every batch pipelined. Each room is a hash under brimvolt:room:NAME
// that expires unless written again.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "net/directory/directory.h"

struct redisContext;

namespace net::directory {

inline constexpr const char* kKeyPrefix = "brimvolt:room:";

class RedisLink {
  public:
    explicit RedisLink(std::string where);
    ~RedisLink();
    RedisLink(const RedisLink&) = delete;
    RedisLink& operator=(const RedisLink&) = delete;

    bool Connected() const { return context_ != nullptr; }
    bool Connect(std::string& why);
    void Close();
    // Writes `rooms` (each to expire after `ttl`) and deletes the keys of `ended` that `instance`
    // wrote (a room that moved to another server keeps its entry there).
    bool Write(const std::vector<RoomEntry>& rooms, const std::vector<std::string>& ended,
               const std::string& instance, std::chrono::milliseconds ttl, std::string& why);
    // Every room in the store, up to one more than the listing shows.
    bool Read(std::vector<RoomEntry>& rooms, std::string& why);

  private:
    std::string where_;
    redisContext* context_ = nullptr;
};

}  // namespace net::directory
