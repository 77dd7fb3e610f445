// Ctrl-Break takes effect where the console reads a key or writes: it empties the keyboard
// buffer, writes "^C" and ends the program with 255.
#pragma once

void HandlePendingBreak();
