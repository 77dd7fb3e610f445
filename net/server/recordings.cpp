/*
 * Bounds the recordings in the rooms folder by age and by total size. The `.rec` files that no
 * live room uses are gathered and sorted oldest first, then deleted from the front until neither
 * bound asks for more. A bound of 0 is no bound, and live recordings do not count towards the
 * total.
 */
#include "net/server/recordings.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "net/server/state.h"

namespace net::server {

namespace fs = std::filesystem;

void PruneRecordings(const ServerOptions& options, const std::set<fs::path>& live) {
    if (options.keepRecordingsDays == 0 && options.maxRecordingsBytes == 0) return;
    struct Kept {
        fs::file_time_type time;
        std::uintmax_t size;
        fs::path path;
    };
    std::vector<Kept> kept;
    std::error_code error;
    for (fs::directory_iterator it(options.roomsDir, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code unreadable;
        // `live` is compared by the path as written, so its entries must be built on
        // options.roomsDir, as the iterator's are.
        if (it->path().extension() != ".rec" || !it->is_regular_file(unreadable) ||
            live.contains(it->path()))
            continue;
        const auto time = it->last_write_time(unreadable);
        const auto size = it->file_size(unreadable);
        if (!unreadable) kept.push_back({time, size, it->path()});
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        return a.time != b.time ? a.time < b.time : a.path < b.path;
    });
    std::uintmax_t total = 0;
    for (const Kept& file : kept)
        total += file.size;
    const auto oldest =
        fs::file_time_type::clock::now() - std::chrono::hours(24) * options.keepRecordingsDays;
    std::size_t removed = 0;
    std::uintmax_t freed = 0;
    for (const Kept& file : kept) {
        const bool old = options.keepRecordingsDays != 0 && file.time < oldest;
        // With a bound of 80 and sizes 50, 30 and 40, oldest first, total starts at 120; removing
        // the 50 leaves 70 and the loop stops.
        const bool over = options.maxRecordingsBytes != 0 && total > options.maxRecordingsBytes;
        if (!old && !over) break;  // oldest first: what follows is younger and fits
        std::error_code failed;
        // A file that was not removed still counts in total, so a younger one may go in its place.
        if (!fs::remove(file.path, failed)) continue;
        total -= file.size;
        freed += file.size;
        ++removed;
    }
    if (removed != 0)
        Log("removed the " + std::to_string(removed) + " oldest recording" +
            (removed == 1 ? "" : "s") + " (" + std::to_string(freed >> 10) +
            " KiB) from the rooms folder");
}

}  // namespace net::server
