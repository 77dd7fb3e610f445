/*
 * Changes to BRIM_BIN_DIR, starts the headless host, then initialises graphics; a static flag
 * makes later calls return at once.
 */
#include "bench/support/headless_graphics.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "hosts/headless/headless.h"
#include "platform/graphics/graph.h"

namespace bench_support {

void OpenHeadlessGraphics() {
    static bool open = false;
    if (open) return;
    // The change lasts for the whole process, so relative paths used afterwards resolve from here.
    if (::chdir(BRIM_BIN_DIR) != 0) {
        std::perror(BRIM_BIN_DIR);
        std::exit(1);
    }
    headless::Options options;
    options.maxMs = UINT64_MAX;
    headless::Start(options, {});
    std::int16_t driver = kDetect, mode = 0;
    InitGraph(driver, mode, "");
    // InitGraph takes `driver` as kDetect and signals failure through a negative value in it.
    if (driver < 0) {
        std::fprintf(stderr, "cannot open the graphics surface (EGAVGA.BGI in %s?)\n",
                     BRIM_BIN_DIR);
        std::exit(1);
    }
    open = true;
}

}  // namespace bench_support
