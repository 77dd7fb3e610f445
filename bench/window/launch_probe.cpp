// Starts a program on the X display and prints how many milliseconds passed until its new
// top-level window showed light pixels (the key help's first line) in its top rows; then ends the
// program with SIGTERM. Polls the display every half millisecond.
//   window_launch_probe [--key] PROGRAM [ARG...]
// With --key it then presses "1" (xdotool, a real X key event) and prints, on a second line, the
// milliseconds from starting xdotool to the key's echo at the delay prompt being on the display (a
// window of 1280x960; the echo's cell is column 35 of row 8 of the 80x50 console). That includes
// xdotool's own start-up, so it is an upper bound on the window's part.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

std::set<Window> TopLevels(Display* display) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::set<Window> windows;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        windows.insert(children, children + count);
        XFree(children);
    }
    return windows;
}

// Whether the rectangle of `window` holds a pixel brighter than dark grey; width 0 for the whole
// width.
bool Lit(Display* display, Window window, int x0, int y0, int width, int height) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        attributes.width < 320)
        return false;
    if (width == 0) width = attributes.width;
    XImage* image = XGetImage(display, window, x0, y0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool lit = false;
    for (int y = 0; y < height && !lit; ++y)
        for (int x = 0; x < width && !lit; ++x)
            lit = (XGetPixel(image, x, y) & 0x808080) != 0;
    XDestroyImage(image);
    return lit;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The first new top-level window showing text in its top rows, or 0 within 10 s.
Window WaitForText(Display* display, const std::set<Window>& before, pid_t child) {
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(10)) {
        for (Window window : TopLevels(display))
            if (!before.count(window) && Lit(display, window, 0, 0, 0, 32)) return window;
        if (waitpid(child, nullptr, WNOHANG) == child) return 0;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return 0;
}

// Presses "1" and waits for its echo; -1 when it did not show within 2 s.
double KeyToEcho(Display* display, Window window) {
    // The upper six lines of the 8x8 cell, clear of the cursor's two; 2x across, 2.4x down.
    const int x0 = 34 * 8 * 2, y0 = 7 * 8 * 12 / 5, width = 16, height = 6 * 12 / 5;
    if (Lit(display, window, x0, y0, width, height)) return -1;  // not the prompt
    const auto started = Clock::now();
    const pid_t typist = fork();
    if (typist == 0) {
        execlp("xdotool", "xdotool", "key", "--delay", "0", "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    double ms = -1;
    while (Clock::now() - started < std::chrono::seconds(2)) {
        if (Lit(display, window, x0, y0, width, height)) {
            ms = MsSince(started);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    waitpid(typist, nullptr, 0);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const bool key = argc > 1 && std::string(argv[1]) == "--key";
    if (key) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fputs("usage: window_launch_probe [--key] PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("window_launch_probe: no display\n", stderr);
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const std::set<Window> before = TopLevels(display);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    const Window window = WaitForText(display, before, child);
    const double launchMs = window != 0 ? MsSince(start) : -1;
    double keyMs = -1;
    if (key && window != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        keyMs = KeyToEcho(display, window);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    if (window == 0) {
        std::fputs("window_launch_probe: the window never showed text\n", stderr);
        return 1;
    }
    std::printf("%.1f\n", launchMs);
    if (key) std::printf("%.1f\n", keyMs);
    return 0;
}
