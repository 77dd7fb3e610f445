#pragma once

// Names the winner, or tells that every cycle crashed, and waits for a key.
void ShowOutcome();
