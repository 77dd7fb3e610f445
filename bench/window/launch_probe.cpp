// Starts a program on the X display and prints how many milliseconds passed until its new
// top-level window showed light pixels (the key help's first line) in its top rows; then ends the
// program with SIGTERM. Polls the display every half millisecond.
//   window_launch_probe PROGRAM [ARG...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

namespace {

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

// Whether rows 0 to 31 of `window` hold a pixel brighter than dark grey.
bool ShowsText(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        attributes.width < 320)
        return false;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width), 32,
                              AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool lit = false;
    for (int y = 0; y < 32 && !lit; ++y)
        for (int x = 0; x < attributes.width && !lit; ++x)
            lit = (XGetPixel(image, x, y) & 0x808080) != 0;
    XDestroyImage(image);
    return lit;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: window_launch_probe PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("window_launch_probe: no display\n", stderr);
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const std::set<Window> before = TopLevels(display);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    double ms = -1;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        bool shown = false;
        for (Window window : TopLevels(display))
            if (!before.count(window) && ShowsText(display, window)) shown = true;
        if (shown) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
            break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    if (ms < 0) {
        std::fputs("window_launch_probe: the window never showed text\n", stderr);
        return 1;
    }
    std::printf("%.1f\n", ms);
    return 0;
}
