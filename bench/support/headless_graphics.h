// Benchmarks of the program's pieces run them in-process on the headless devices, with the
// graphics surface open as the program opens it.
#pragma once

namespace bench_support {

// Opens the graphics surface once, from BRIM_BIN_DIR where the driver and font files are; ends
// the process with a message when it cannot.
void OpenHeadlessGraphics();

}  // namespace bench_support
