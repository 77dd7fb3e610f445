// A player's own program that costs nothing to ask: it answers "none" to every "go" at once. The
// benchmark seats it to measure what telling and asking a program costs the game.
#include <unistd.h>

#include <cstring>
#include <string>

int main() {
    char buffer[65536];
    std::string line;
    for (;;) {
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) return 0;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                if (line.size() < 8) line += buffer[i];
                continue;
            }
            if (line == "go" && ::write(1, "none\n", 5) != 5) return 1;
            line.clear();
        }
    }
}
