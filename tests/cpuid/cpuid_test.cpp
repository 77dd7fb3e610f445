#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "cpuid/cpuid.h"

#if defined(__x86_64__) && defined(__linux__)

#include <signal.h>

namespace {

int sentinelCalls = 0;
void Sentinel(int, siginfo_t*, void*) {
    ++sentinelCalls;
}

bool SameSignals(const sigset_t& a, const sigset_t& b) {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&a, sig) != sigismember(&b, sig)) return false;
    }
    return true;
}

bool SameDisposition(const struct sigaction& a, const struct sigaction& b) {
    return a.sa_sigaction == b.sa_sigaction && a.sa_flags == b.sa_flags &&
           SameSignals(a.sa_mask, b.sa_mask);
}

// UD2 and a NOP: 3 bytes that no processor executes.
void UndefinedInstruction() {
    asm volatile(".byte 0x0f, 0x0b, 0x90" ::: "memory");
}

// Puts a sentinel handler on both faults a probe traps, so the test sees whether the probe put
// back exactly what it found, and restores the test runner's own handlers afterwards.
class ProbeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        struct sigaction sentinel {};
        sentinel.sa_sigaction = Sentinel;
        sentinel.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&sentinel.sa_mask);
        sigaddset(&sentinel.sa_mask, SIGUSR1);
        for (std::size_t i = 0; i < kFaults.size(); ++i) {
            sigaction(kFaults[i], &sentinel, &original[i]);
            sigaction(kFaults[i], nullptr, &before[i]);
        }
        sentinelCalls = 0;
    }
    void TearDown() override {
        for (std::size_t i = 0; i < kFaults.size(); ++i)
            sigaction(kFaults[i], &original[i], nullptr);
    }
    void ExpectDispositionsUnchanged() {
        for (std::size_t i = 0; i < kFaults.size(); ++i) {
            struct sigaction after {};
            sigaction(kFaults[i], nullptr, &after);
            EXPECT_TRUE(SameDisposition(before[i], after)) << "signal " << kFaults[i];
        }
        EXPECT_EQ(sentinelCalls, 0);
    }

    static constexpr std::array<int, 2> kFaults{SIGILL, SIGSEGV};
    std::array<struct sigaction, 2> original{};
    std::array<struct sigaction, 2> before{};
};

TEST_F(ProbeTest, ModernProcessorIsClassFour) {
    EXPECT_FALSE(IsPre286PushSp());
    EXPECT_EQ(ClassifyProcessor(), 4);
    ExpectDispositionsUnchanged();
}

struct ProbeCase {
    const char* name;
    bool (*probe)();
    int expected;  // 1 executes, 0 faults, -1 depends on the kernel
};

bool ProbeUndefined() {
    return ProbeInstruction(UndefinedInstruction);
}

// Each probe alone, with the faults unblocked and blocked in the caller: the result matches
// probeOk, and the dispositions and the signal mask are what they were before.
TEST_F(ProbeTest, ProbesRestoreDispositionsAndMask) {
    const ProbeCase cases[] = {
        {"Probe486", Probe486, 1},
        {"Probe386", Probe386, 0},   // reading CR0 is privileged in user mode
        {"Probe286", Probe286, -1},  // SMSW faults or is emulated where the kernel enables UMIP
        {"Probe186", Probe186, 1},
        {"undefined", ProbeUndefined, 0},
    };
    for (bool blockFaults : {false, true}) {
        sigset_t mask;
        sigset_t saved;
        sigemptyset(&mask);
        if (blockFaults) {
            sigaddset(&mask, SIGILL);
            sigaddset(&mask, SIGSEGV);
        }
        sigaddset(&mask, SIGUSR2);
        pthread_sigmask(SIG_SETMASK, &mask, &saved);
        for (const ProbeCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (blockFaults ? " blocked" : " unblocked"));
            const bool executed = c.probe();
            if (c.expected >= 0) {
                EXPECT_EQ(executed, c.expected == 1);
            }
            EXPECT_EQ(probeOk.load(), executed);
            sigset_t after;
            pthread_sigmask(SIG_SETMASK, nullptr, &after);
            EXPECT_TRUE(SameSignals(after, mask));
            ExpectDispositionsUnchanged();
        }
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }
}

// A faulting instruction with every register it could disturb loaded with a pattern, the carry
// flag set and the stack pointer noted; what they hold after the trap resumed is kept here.
constexpr std::array<std::uint64_t, 11> kPatterns{
    0x0101010101010101, 0x0202020202020202, 0x0303030303030303, 0x0404040404040404,
    0x0505050505050505, 0x0606060606060606, 0x0808080808080808, 0x0c0c0c0c0c0c0c0c,
    0x0d0d0d0d0d0d0d0d, 0x0e0e0e0e0e0e0e0e, 0x0f0f0f0f0f0f0f0f};
std::array<std::uint64_t, 11> afterFault{};
std::uint64_t stackBefore = 0;
std::uint64_t stackAfter = 0;
std::uint8_t carryAfter = 0;

void FaultWithPatterns() {
    std::uint64_t a = kPatterns[0], b = kPatterns[1], c = kPatterns[2], d = kPatterns[3];
    std::uint64_t si = kPatterns[4], di = kPatterns[5];
    register std::uint64_t r8 asm("r8") = kPatterns[6];
    register std::uint64_t r12 asm("r12") = kPatterns[7];
    register std::uint64_t r13 asm("r13") = kPatterns[8];
    register std::uint64_t r14 asm("r14") = kPatterns[9];
    register std::uint64_t r15 asm("r15") = kPatterns[10];
    asm volatile(
        "mov %%rsp, %[spBefore]\n\t"
        "stc\n\t"
        ".byte 0x0f, 0x0b, 0x90\n\t"
        "setc %[carry]\n\t"
        "mov %%rsp, %[spAfter]"
        : "+a"(a), "+b"(b), "+c"(c), "+d"(d), "+S"(si), "+D"(di), "+r"(r8), "+r"(r12), "+r"(r13),
          "+r"(r14), "+r"(r15), [spBefore] "=m"(stackBefore), [spAfter] "=m"(stackAfter),
          [carry] "=m"(carryAfter)
        :
        : "memory");
    afterFault = {a, b, c, d, si, di, r8, r12, r13, r14, r15};
}

TEST_F(ProbeTest, TrapPreservesInterruptedRegisters) {
    EXPECT_FALSE(ProbeInstruction(FaultWithPatterns));
    EXPECT_EQ(afterFault, kPatterns);
    EXPECT_EQ(stackAfter, stackBefore);
    EXPECT_EQ(carryAfter, 1);
    ExpectDispositionsUnchanged();
}

}  // namespace

#else

TEST(CpuClass, UnknownWhereX86CannotRun) {
    EXPECT_EQ(ClassifyProcessor(), -1);
}

#endif
