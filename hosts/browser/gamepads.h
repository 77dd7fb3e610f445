// Gamepads in the page (gamepads.cpp; the page's side is site/gamepads.js).
#pragma once

#include "seats/seat_options.h"

namespace browser {

// Which pad drives which seat: the --pad options and the seats the computer players take.
void SetUpGamepads(const seats::SeatOptions& options);

}  // namespace browser
