// How many cores the server may use, for its default number of io threads: those it may run on
// (taskset, the unit's CPUAffinity), and no more than its cgroup's CPU quota (the unit's
// CPUQuota) gives it time for.
#pragma once

#include <optional>
#include <string_view>

namespace net::server {

// At least one.
unsigned UsableCores();

// The cores a quota gives time for, rounded up, from the quota and its period in microseconds as
// cgroup v2's cpu.max writes them ("400000 100000": 4; "max 100000": no quota), or cgroup v1's
// cpu.cfs_quota_us and cpu.cfs_period_us joined by a space (-1: no quota).
std::optional<unsigned> QuotaCores(std::string_view quotaAndPeriod);

}  // namespace net::server
