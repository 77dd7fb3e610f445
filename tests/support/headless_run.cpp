/*
 * Runs the headless program as a child process on a key script and gives the tests what it left
 * behind. RunHeadless makes a fresh folder, writes the script into it, waits for the child to end
 * and returns a HeadlessRun that owns the folder. The readers load logs and dumps from the
 * folder's "out" directory, so they need that object still alive: its destructor removes the
 * folder.
 */
#include "tests/support/headless_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace test_support {

namespace {

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened reads as empty, so a run without a tone log gives no tones
    // rather than an error.
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), {}};
}

std::filesystem::path MakeOutDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brim-run-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so pattern is the real path
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category());
    return pattern;
}

// A room's client and a player's own program cannot be taken back: no sync test for them.
bool SyncTestable(const std::vector<std::string>& args) {
    return std::ranges::none_of(args, [](const std::string& arg) {
        return arg == "--join" || arg.find("exec") != std::string::npos;
    });
}

}  // namespace

HeadlessRun::HeadlessRun(HeadlessRun&& other) noexcept
    : exitCode(other.exitCode),
      stdoutText(std::move(other.stdoutText)),
      outDir(std::move(other.outDir)) {
    // A moved-from path may still hold its old value; cleared, it keeps the other destructor from
    // removing the folder this object now owns.
    other.outDir.clear();
}

HeadlessRun::~HeadlessRun() {
    if (outDir.empty() || std::getenv("BRIM_KEEP_RUNS") != nullptr) return;
    std::error_code ignored;
    std::filesystem::remove_all(outDir, ignored);
}

HeadlessRun RunHeadless(const std::filesystem::path& headless, const std::filesystem::path& binDir,
                        std::string_view script, std::uint64_t maxMs,
                        const std::vector<std::string>& extraArgs) {
    HeadlessRun run;
    run.outDir = MakeOutDir();
    const std::string keys = (run.outDir / "keys.txt").string();
    const std::string out = (run.outDir / "out").string();
    const std::string stdoutPath = (run.outDir / "stdout").string();
    // The temporary stream closes at the end of this statement, so the whole script is on disk
    // before the child starts.
    std::ofstream(keys, std::ios::binary) << script;

    const std::string program = headless.string();
    const std::string limit = std::to_string(maxMs);
    std::vector<const char*> argv = {program.c_str(), "--keys",   keys.c_str(), "--out",
                                     out.c_str(),     "--max-ms", limit.c_str()};
    for (const std::string& arg : extraArgs)
        argv.push_back(arg.c_str());
    // The sync test's ctest runs give every scenario's run the sync test: what it checks must
    // change none of what the scenario sees.
    const char* syncTicks = std::getenv("BRIM_SYNC_TEST");
    if (syncTicks != nullptr && SyncTestable(extraArgs)) {
        argv.push_back("--sync-test");
        argv.push_back(syncTicks);
    }
    // execv needs the closing null. The list is complete before the fork because tests may call
    // this from several threads, and the child may then make only async-signal-safe calls, which
    // excludes allocating.
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Status 127 marks a failed setup or exec. A relative program path is resolved from
        // binDir, since chdir comes first.
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::chdir(binDir.c_str()) != 0) ::_exit(127);
        ::execv(program.c_str(), const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    int status = 0;
    // A child ended by a signal has no exit status, so exitCode keeps its initial value.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.stdoutText = ReadWhole(stdoutPath);
    return run;
}

std::vector<ToneEvent> ReadTones(const HeadlessRun& run) {
    std::vector<ToneEvent> tones;
    std::istringstream in(ReadWhole(run.outDir / "out" / "tones.log"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ToneEvent tone;
        std::string what;
        fields >> tone.ms >> what;
        // "120 on 440" gives ms 120 and hz 440; other lines leave hz at its default.
        if (what == "on") fields >> tone.hz;
        tones.push_back(tone);
    }
    return tones;
}

void PrintTo(const ToneEvent& tone, std::ostream* os) {
    *os << tone.ms;
    if (tone.hz != 0)
        *os << " on " << tone.hz;
    else
        *os << " off";
}

std::vector<std::uint8_t> ReadPix(const HeadlessRun& run, const std::string& name) {
    const std::string bytes = ReadWhole(run.outDir / "out" / (name + ".pix"));
    return {bytes.begin(), bytes.end()};
}

std::string ReadText(const HeadlessRun& run, const std::string& name) {
    return ReadWhole(run.outDir / "out" / (name + ".txt"));
}

}  // namespace test_support
