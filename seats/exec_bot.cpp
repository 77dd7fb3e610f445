/*
 * Runs a player's command as a child process and trades text lines with it over one socket pair
 * that serves as both its input and its output. SendTick writes a tick's lines ending in "go" and
 * raises `outstanding`; CollectAnswer takes whole lines out of `inbox` and lowers it, and the line
 * that brings it to zero is the current answer. StartExecBot comes first and StopExecBot last.
 * Errors end in Fail, which sets `failed` for good and turns later calls into no-ops. Under
 * Emscripten starting fails at once and the other calls do nothing.
 */
#include "seats/exec_bot.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#ifndef __EMSCRIPTEN__
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;
#endif

namespace seats {

namespace {

// Declared ahead because SendAll reports through it, while its own body needs Close.
void Fail(ExecBot& bot, const std::string& why);

// Twelve characters hold any 32-bit int: -2147483648 takes eleven. to_chars writes no terminating
// zero, so the end pointer it returns bounds the append.
void AddNumber(std::string& lines, int value, char after) {
    char digits[12];
    lines.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    lines += after;
}

// The index runs row by row, so kScreenWidth + 5 becomes x 5, y 1. The colour goes through
// AddNumber as an int and so is written in digits, not as a raw byte.
void AddPixel(std::string& lines, int index, std::uint8_t colour) {
    lines += "px ";
    AddNumber(lines, index % pc::kScreenWidth, ' ');
    AddNumber(lines, index / pc::kScreenWidth, ' ');
    AddNumber(lines, colour, '\n');
}

#ifndef __EMSCRIPTEN__

// A line longer than this is not an answer.
constexpr std::size_t kLongestLine = 64;

// Both "none" and an unknown word give no control; `ok` tells them apart. The position in
// kControlWords is cast straight to Control, so the two must keep the same order. An empty line is
// not ok.
std::optional<Control> Parse(std::string_view line, bool& ok) {
    ok = true;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (std::size_t i = 0; i < std::size(kControlWords); ++i)
        if (line == kControlWords[i]) return static_cast<Control>(i);
    if (line != "none") ok = false;
    return std::nullopt;
}

// Clamped at zero because poll takes a negative timeout as waiting without end. Fractions of a
// millisecond are cut off, so 0.9 ms left polls without waiting.
int MsUntil(Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Writes all of `text`, waiting for room until `deadline`; false (and said) when it cannot.
bool SendAll(ExecBot& bot, const std::string& text, Deadline deadline) {
    std::size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL turns a write to a closed socket into EPIPE; otherwise SIGPIPE would by
        // default end the game. A send may take only part of the text, hence `done`.
        const ssize_t n =
            ::send(bot.fd, text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            Fail(bot, errno == EPIPE || errno == ECONNRESET ? "ended" : "stopped reading");
            return false;
        }
        pollfd p{bot.fd, POLLOUT, 0};
        // Only a return of 0 is a timeout. Readiness or an interrupted poll goes round to send
        // again, which sorts out what happened.
        if (::poll(&p, 1, MsUntil(deadline)) == 0) {
            Fail(bot, "stopped reading");
            return false;
        }
    }
    return true;
}

// Reads what is there, waiting until `deadline` for something; false when the program is gone.
bool Receive(ExecBot& bot, Deadline deadline) {
    char buffer[4096];
    for (bool waited = false;;) {
        const ssize_t n = ::recv(bot.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            bot.inbox.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        // Zero bytes means the other end has closed, the one case reported as gone.
        if (n == 0) return false;
        if ((errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || waited) return true;
        pollfd p{bot.fd, POLLIN, 0};
        // A timeout still returns true: nothing new came, and the caller judges the deadline
        // itself.
        if (::poll(&p, 1, MsUntil(deadline)) <= 0) return true;
        waited = true;
    }
}

// Shutting down the sending side first gives the program an end of input, its cue to finish. With
// `patient` false it is killed without that grace, so a failure in mid-match does not hold up the
// game.
void Close(ExecBot& bot, bool patient) {
    if (bot.fd >= 0) {
        ::shutdown(bot.fd, SHUT_WR);
        if (patient) {
            // It may still be writing its last words: read until it closes, briefly.
            const Deadline until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            pollfd p{bot.fd, POLLIN, 0};
            char sink[4096];
            // The words are thrown away, but reading them keeps a program from blocking on a full
            // socket. The loop ends when it closes, on an error or after the 300 ms.
            while (::poll(&p, 1, MsUntil(until)) > 0 && ::recv(bot.fd, sink, sizeof sink, 0) > 0) {
            }
        }
        ::close(bot.fd);
        bot.fd = -1;
    }
    // The test also guards the negated number below: kill with 0 would signal the game's own
    // group.
    if (bot.pid > 0) {
        // Its whole group goes, whatever it started in the background, also when it has exited
        // itself: until it is reaped, its number names the group and no other.
        ::kill(-bot.pid, SIGKILL);
        int status = 0;
        // Repeated when a signal interrupts it, or the dead child would stay unreaped.
        while (::waitpid(bot.pid, &status, 0) < 0 && errno == EINTR) {
        }
        bot.pid = -1;
    }
}

#endif

// `why` completes the sentence printed here. The socket is closed and the child reaped on return,
// so callers must leave at once rather than go on using `bot.fd`.
void Fail(ExecBot& bot, const std::string& why) {
    if (bot.failed) return;
    bot.failed = true;
    std::fprintf(stderr,
                 "brimvolt: the program on cycle %d (%s) %s; the cycle goes on without keys\n",
                 bot.seat, bot.command.c_str(), why.c_str());
#ifndef __EMSCRIPTEN__
    Close(bot, false);
#endif
}

}  // namespace

void NewsOfWhole(PictureNews& news, const pc::Video& video) {
    news.lines.clear();
    // The copy includes the black pixels that get no line, so NewsOfChanges later compares against
    // the full picture.
    news.told = video.pixels;
    for (std::size_t i = 0; i < news.told.size(); ++i)
        if (news.told[i] != 0) AddPixel(news.lines, static_cast<int>(i), news.told[i]);
}

void NewsOfChanges(PictureNews& news, const pc::Video& video, std::vector<int>& changed) {
    news.lines.clear();
    // Gives the lines a fixed order whatever order the changes came in. A repeated index yields
    // one line, since the first pass over it updates `told`.
    std::sort(changed.begin(), changed.end());
    for (const int i : changed) {
        const auto at = static_cast<std::size_t>(i);
        if (video.pixels[at] == news.told[at]) continue;  // told already, or changed back
        news.told[at] = video.pixels[at];
        AddPixel(news.lines, i, news.told[at]);
    }
}

#ifdef __EMSCRIPTEN__

bool StartExecBot(ExecBot& bot) {
    // Sets `failed` too, as a failed start does elsewhere.
    Fail(bot, "cannot run here: a page starts no programs");
    return false;
}
void SendTick(ExecBot&, std::uint64_t, int, const std::string&, const AnswerWait&) {}
std::optional<Control> CollectAnswer(ExecBot&, Deadline, const AnswerWait&) {
    return std::nullopt;
}
void EndExecMatch(ExecBot&, int) {}
void StopExecBot(ExecBot&) {}

#else

// pair[0] stays with the game and pair[1] becomes the program's input and output. The game's copy
// of pair[1] has to be closed after the spawn, or recv would not report the end when the program
// exits.
bool StartExecBot(ExecBot& bot) {
    int pair[2];
    // Close-on-exec keeps the originals out of the new program; the copies dup2 makes on 0 and 1
    // lose that flag and stay open.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        Fail(bot, std::string("cannot be started: ") + std::strerror(errno));
        return false;
    }
    // Its environment: ours, with its seat.
    std::vector<std::string> env;
    // An inherited BRIMVOLT_SEAT is left out so that the one added below is the only entry; 14 is
    // the length of the name with its equals sign.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "BRIMVOLT_SEAT=", 14) != 0) env.emplace_back(*e);
    env.push_back("BRIMVOLT_SEAT=" + std::to_string(bot.seat));
    // These point into the strings of `env`, so `env` must be complete before this and stay
    // unchanged until the spawn.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string shell = "/bin/sh", dashC = "-c", command = bot.command;
    char* argv[] = {shell.data(), dashC.data(), command.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Nothing of the game's own (its recording, its window) is left open to the program.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    posix_spawnattr_init(&attributes);
    // A group of its own, so that whatever the shell starts goes with it; default signals.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Group 0 means a new group numbered like the child's pid, which is what Close relies on when
    // it kills -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    // Blocked and ignored signals survive an exec, so without these two settings the program would
    // inherit the game's.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, shell.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    // posix_spawn returns its error number instead of setting errno. Success only means that the
    // shell started: a command it cannot find shows later as a closed stream.
    if (error != 0) {
        ::close(pair[0]);
        Fail(bot, std::string("cannot be started: ") + std::strerror(error));
        return false;
    }
    bot.pid = pid;
    bot.fd = pair[0];
    return true;
}

void SendTick(ExecBot& bot, std::uint64_t tick, int players, const std::string& pxLines,
              const AnswerWait& wait) {
    if (bot.failed) return;
    // What it wrote since its last answer: late answers, or more than it was asked.
    if (!Receive(bot, std::chrono::steady_clock::now())) {
        Fail(bot, "ended");
        return;
    }
    // With no "go" open, a whole line can answer nothing. When some are open, the lines stay in
    // `inbox` for CollectAnswer to count off.
    if (bot.outstanding == 0 && bot.inbox.find('\n') != std::string::npos) {
        Fail(bot, "answered more than it was asked");
        return;
    }
    if (bot.outstanding >= kBehindLimit) {
        Fail(bot, "fell " + std::to_string(bot.outstanding) + " answers behind");
        return;
    }
    std::string text;
    text.reserve(pxLines.size() + 64);
    // The first tick of a match opens with the "match" line, and the fate of a key from the match
    // before is forgotten.
    if (!bot.inMatch) {
        bot.inMatch = true;
        bot.fate = KeyFate::None;
        text += "match " + std::to_string(players) + " " + std::to_string(bot.seat) + " " +
                std::to_string(bot.seed) + "\n";
    }
    text += "tick " + std::to_string(tick) + "\n";
    text += pxLines;
    constexpr const char* kFates[] = {"key none\n", "key entered\n", "key dropped\n"};
    // Indexed by KeyFate, so the words must follow the order of that enum.
    text += kFates[static_cast<std::size_t>(bot.fate)];
    text += "go\n";
    // Sending gets at least a second however short the answer wait: 200 ms becomes 1000, 2000
    // stays.
    const Deadline deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(std::max<std::uint32_t>(wait.ms, 1000));
    if (!SendAll(bot, text, deadline)) return;
    // Counted only once the whole text has gone out, as one more answer owed.
    ++bot.outstanding;
}

// After two missed ticks `outstanding` is 3: the first two lines bring it to 2 and 1 and are
// dropped, and the third brings it to 0 and is returned.
std::optional<Control> CollectAnswer(ExecBot& bot, Deadline deadline, const AnswerWait& wait) {
    for (;;) {
        if (bot.failed) return std::nullopt;
        // Whole lines first: each answers the oldest "go" not yet answered.
        for (std::size_t end; (end = bot.inbox.find('\n')) != std::string::npos;) {
            const std::string line = bot.inbox.substr(0, end);
            bot.inbox.erase(0, end + 1);
            bool ok = false;
            const auto control = Parse(line, ok);
            if (!ok || line.size() > kLongestLine) {
                Fail(bot, "answered \"" + line.substr(0, kLongestLine) + "\"");
                return std::nullopt;
            }
            if (bot.outstanding == 0) {
                Fail(bot, "answered more than it was asked");
                return std::nullopt;
            }
            if (--bot.outstanding == 0) {
                bot.lateInRow = 0;
                if (bot.inbox.find('\n') != std::string::npos) {
                    Fail(bot, "answered more than it was asked");
                    return std::nullopt;
                }
                return control;
            }
            // A late answer to an earlier tick: that tick has gone.
        }
        // What is left here has no line end yet; the limit keeps a program that never ends its
        // line from filling memory.
        if (bot.inbox.size() > kLongestLine) {
            Fail(bot, "answered a line too long");
            return std::nullopt;
        }
        if (bot.outstanding == 0) return std::nullopt;  // only looking for what came
        // Tested after the lines in `inbox`, so an answer already received counts even when the
        // deadline has passed.
        if (std::chrono::steady_clock::now() >= deadline) break;
        if (!Receive(bot, deadline)) {
            Fail(bot, "ended");
            return std::nullopt;
        }
    }
    // `outstanding` keeps its count here, so the late answer is recognised and dropped by a later
    // call.
    if (wait.realTime) {
        if (!bot.toldLate)
            std::fprintf(stderr,
                         "brimvolt: the program on cycle %d answers later than %u ms; a late "
                         "answer counts as none\n",
                         bot.seat, wait.ms);
        bot.toldLate = true;
        return std::nullopt;
    }
    // With a limit of 3, the third miss in a row ends the program; catching up fully sets the
    // count back to 0.
    if (++bot.lateInRow >= kLateInRowLimit) {
        Fail(bot, "stopped answering");
        return std::nullopt;
    }
    std::fprintf(stderr, "brimvolt: the program on cycle %d did not answer within %u ms; none\n",
                 bot.seat, wait.ms);
    return std::nullopt;
}

void EndExecMatch(ExecBot& bot, int winner) {
    if (!bot.inMatch) return;
    // Cleared even for a failed program; for a running one it makes the next SendTick open a new
    // match. `outstanding` is kept, so answers still owed are counted off then.
    bot.inMatch = false;
    if (bot.failed) return;
    const std::string text = winner < 0 ? "end\n" : "end " + std::to_string(winner) + "\n";
    // The result can be ignored, since SendAll has already reported a failure through Fail.
    SendAll(bot, text, std::chrono::steady_clock::now() + std::chrono::milliseconds(1000));
}

void StopExecBot(ExecBot& bot) {
    EndExecMatch(bot, -1);
    // Tested after EndExecMatch because sending "end" may itself fail, and Fail has then closed
    // everything.
    if (!bot.failed) Close(bot, true);
}

#endif

}  // namespace seats
