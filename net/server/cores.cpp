/*
 * Narrows a core count in steps: the hardware's count gives way to the affinity mask's, and the
 * process's cgroup quota can then only lower it. The quota comes from finding the process's own
 * path in /proc/self/cgroup, climbing from there to the top of the hierarchy and parsing each
 * level's text with QuotaCores. A file that cannot be read counts as no quota, so the earlier
 * figure stands.
 */
#include "net/server/cores.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace net::server {

namespace {

std::string FirstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The smallest quota of `cgroup` and the cgroups above it under `root`; `read` gives one
// cgroup's quota and period.
template <typename Read>
std::optional<unsigned> SmallestQuota(const std::filesystem::path& root, std::string cgroup,
                                      Read read) {
    std::optional<unsigned> smallest;
    for (;;) {
        // The leading slash is cut because joining an absolute path would replace `root`, so
        // `cgroup` must begin with one. "/a/b" reads root/a/b, root/a, then root itself: a
        // parent's quota binds its children too.
        if (const auto cores = QuotaCores(read(root / cgroup.substr(1))))
            smallest = std::min(smallest.value_or(*cores), *cores);
        if (cgroup == "/" || cgroup.empty()) return smallest;
        const std::size_t slash = cgroup.rfind('/');
        cgroup = slash == 0 ? "/" : cgroup.substr(0, slash);
    }
}

// This process's quota, from /proc/self/cgroup: the unified hierarchy's (v2), or the cpu
// controller's (v1).
std::optional<unsigned> OwnQuota() {
    std::ifstream in("/proc/self/cgroup");
    for (std::string line; std::getline(in, line);) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string cgroup = line.substr(second + 1);
        if (!cgroup.starts_with('/')) continue;
        // An empty controller list marks the v2 line. Without a quota there the loop goes on, as a
        // v1 cpu line may follow.
        if (controllers.empty())
            if (const auto cores = SmallestQuota("/sys/fs/cgroup", cgroup, [](const auto& dir) {
                    return FirstLine(dir / "cpu.max");
                }))
                return cores;
        // The added commas match whole names only: "cpu,cpuacct" matches, "cpuset" does not.
        if (("," + controllers + ",").find(",cpu,") != std::string::npos)
            return SmallestQuota("/sys/fs/cgroup/cpu", cgroup, [](const auto& dir) {
                return FirstLine(dir / "cpu.cfs_quota_us") + " " +
                       FirstLine(dir / "cpu.cfs_period_us");
            });
    }
    return std::nullopt;
}

}  // namespace

std::optional<unsigned> QuotaCores(std::string_view quotaAndPeriod) {
    const std::size_t space = quotaAndPeriod.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view quotaText = quotaAndPeriod.substr(0, space);
    const std::string_view periodText = quotaAndPeriod.substr(space + 1);
    long long quota = 0, period = 0;
    const auto [quotaEnd, quotaError] =
        std::from_chars(quotaText.data(), quotaText.data() + quotaText.size(), quota);
    const auto [periodEnd, periodError] =
        std::from_chars(periodText.data(), periodText.data() + periodText.size(), period);
    // Each number must fill its text to the end, so "max" fails here; v1's -1 parses but is not
    // positive.
    if (quotaError != std::errc{} || quotaEnd != quotaText.data() + quotaText.size() ||
        periodError != std::errc{} || periodEnd != periodText.data() + periodText.size() ||
        quota <= 0 || period <= 0)
        return std::nullopt;
    // Adding period - 1 rounds up: "150000 100000" gives 249999 / 100000 = 2.
    return static_cast<unsigned>(std::clamp<long long>((quota + period - 1) / period, 1, 4096));
}

unsigned UsableCores() {
    // hardware_concurrency returns 0 when it cannot tell.
    unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        cores = static_cast<unsigned>(CPU_COUNT(&set));
    if (const auto quota = OwnQuota()) cores = std::min(cores, *quota);
    return std::max(1U, cores);
}

}  // namespace net::server
