#pragma once

// Draws the menu and reads the answer: sets `playerCount` to 2, 3, 4 or 5, or leaves it 0 after
// the complaint screen.
void ShowMenu();
