// A desktop client whose picture went apart from the room's starts itself again, which catches
// up with the room; so that a client that keeps differing does not start for ever, the count of
// restarts goes with it in the environment.
#pragma once

namespace restarts {

// Whether this client may start again; counts the restart when it may.
bool MayStartAgain();

}  // namespace restarts
