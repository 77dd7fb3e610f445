/*
 * Counts in an environment variable, which a program started in this one's place can inherit:
 * calls finding 0, 1 or 2 add one and agree, a call finding 3 refuses.
 */
#include "hosts/common/restarts.h"

#include <cstdlib>
#include <string>

namespace restarts {
namespace {

constexpr int kMostRestarts = 3;
constexpr const char* kVariable = "BRIM_JOIN_RESTARTS";

}  // namespace

bool MayStartAgain() {
    const char* before = std::getenv(kVariable);
    const int restarts = before != nullptr ? std::atoi(before) : 0;
    if (restarts >= kMostRestarts) return false;
    ::setenv(kVariable, std::to_string(restarts + 1).c_str(), 1);
    return true;
}

}  // namespace restarts
