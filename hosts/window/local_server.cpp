/*
 * Finds or starts a room server on this machine, and supplies the room code and host address to go
 * with it. EnsureLocalServer probes the port over loopback, forks a server only when nothing
 * accepts, then polls until the port accepts, the child exits or time runs out. The child's pid
 * stays in `started` until StopLocalServer ends and reaps it or LeaveLocalServer lets it go. No
 * lock guards that pid.
 */
#include "hosts/window/local_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>

namespace window {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(5);
constexpr auto kStopTimeout = std::chrono::seconds(5);
// 0 when there is no child to stop.
pid_t started = 0;

bool Answers(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A completed connect is the whole test; no byte is exchanged.
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// The server's own log, beside the rooms' recordings: $XDG_STATE_HOME/brimvolt/server.log.
std::string LogPath() {
    std::filesystem::path folder;
    // Only an absolute path counts: a relative or empty one falls through to HOME, then to
    // /dev/null.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        folder = state;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        folder = std::filesystem::path(home) / ".local/state";
    else
        return "/dev/null";
    folder /= "brimvolt";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error ? "/dev/null" : (folder / "server.log").string();
}

std::string ServerExecutable() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path beside = self.parent_path() / "brimvolt-server";
        if (::access(beside.c_str(), X_OK) == 0) return beside.string();
    }
    // With no slash in the name, execvp searches PATH.
    return "brimvolt-server";
}

}  // namespace

bool EnsureLocalServer(std::uint16_t port, std::string& error) {
    if (Answers(port)) return true;
    const std::string program = ServerExecutable();
    const std::string listen = "0.0.0.0:" + std::to_string(port);
    const std::string log = LogPath();
    // Everything the child needs is made before the fork: it only redirects and execs.
    const char* argv[] = {program.c_str(), "--listen", listen.c_str(), "--end-when-empty", nullptr};
    // Close-on-exec drops this descriptor in the server, while the dup2 copies on its standard
    // streams lack the flag and stay open.
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Taken before the fork, so a child whose parent has already died sees another parent pid and
    // quits.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The server outlives the window while others play in its rooms, and ends once its last
        // room has closed (--end-when-empty).
        if (::getppid() != parent) _exit(127);
        ::setsid();  // a Ctrl-C or a hang-up at the terminal is the window's to handle
        if (nullFd >= 0) ::dup2(nullFd, STDIN_FILENO);
        if (logFd >= 0) {
            ::dup2(logFd, STDOUT_FILENO);
            ::dup2(logFd, STDERR_FILENO);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);  // the window blocks SIGTERM in its threads
        ::execvp(argv[0], const_cast<char* const*>(argv));
        // Reached only when exec failed; _exit skips the exit handlers copied from the window, and
        // the polling below reports the 127.
        _exit(127);
    }
    if (logFd >= 0) ::close(logFd);
    if (nullFd >= 0) ::close(nullFd);
    if (pid < 0) {
        error = std::string("cannot start a server: ") + std::strerror(errno);
        return false;
    }
    started = pid;
    const auto until = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < until) {
        if (Answers(port)) return true;
        int status = 0;
        // WNOHANG gives 0 while the child runs. Once it is reaped the pid may be reused, so
        // `started` is cleared. A signal's death shows as 128 plus its number: SIGKILL, 9, reads
        // 137.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            started = 0;
            error =
                "cannot start a server (" + program + " ended with " +
                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) +
                "; see " + log + ")";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    StopLocalServer();
    error = "the server started here does not answer on port " + std::to_string(port);
    return false;
}

void LeaveLocalServer() {
    // Only forgets the pid, so a later StopLocalServer does nothing.
    started = 0;
}

void StopLocalServer() {
    // kill with pid 0 would signal the window's own process group.
    if (started == 0) return;
    ::kill(started, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + kStopTimeout;
    int status = 0;
    while (::waitpid(started, &status, WNOHANG) == 0) {
        // SIGKILL cannot be caught, so the wait after it needs no time limit.
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(started, SIGKILL);
            ::waitpid(started, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    started = 0;
}

std::string RandomRoomCode() {
    static constexpr char kLetters[] = "abcdefghjkmnpqrstuvwxyz23456789";
    std::random_device random;
    // sizeof counts the closing NUL: 31 characters make 32, so the last index is 30.
    std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
    std::string code;
    for (int i = 0; i < 6; ++i)
        code += kLetters[pick(random)];
    return code;
}

std::string AddressOfThisMachine() {
    ifaddrs* list = nullptr;
    std::string found;
    if (::getifaddrs(&list) == 0) {
        for (const ifaddrs* entry = list; entry != nullptr && found.empty();
             entry = entry->ifa_next) {
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if ((ntohl(address->sin_addr.s_addr) >> 24) == 127) continue;
            char text[INET_ADDRSTRLEN] = {};
            if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
                found = text;
        }
        ::freeifaddrs(list);
    }
    if (!found.empty()) return found;
    char name[256] = {};
    // The byte held back stays zero, so a cut name still ends.
    if (::gethostname(name, sizeof name - 1) == 0 && name[0] != 0) return name;
    return "localhost";
}

}  // namespace window
