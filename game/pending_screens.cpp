// Temporary stand-ins while the screens are being written; each real routine overrides its own.
#include "game/match.h"
#include "game/menu.h"
#include "game/outcome.h"
#include "game/state.h"

__attribute__((weak)) void ResetMatchState() { playerCount = 0; }
__attribute__((weak)) void ShowMenu() { playerCount = 5; }
__attribute__((weak)) void RunMatch() {}
__attribute__((weak)) void ShowOutcome() {}
