// The PUSH SP test and the four instruction probes, executed on the processor itself.
#include "cpuid/cpuid.h"

#if defined(__x86_64__) && defined(__linux__)

#include <signal.h>
#include <ucontext.h>

std::atomic<bool> probeOk{false};
static_assert(sizeof(probeOk) == 1 && std::atomic<bool>::is_always_lock_free,
              "the trap writes probeOk from a signal handler");

namespace {

// The dispositions a probe replaces, put back as soon as its instruction is over.
struct sigaction savedInt6 {};
struct sigaction savedProtectionFault {};

// Runs in place of the invalid-instruction handler while a probe instruction executes: marks the
// probe failed and resumes after the 3-byte instruction. Returning through the kernel restores
// every other register and the signal mask of the interrupted code.
void InvalidOpcodeTrap(int, siginfo_t*, void* context) {
    probeOk.store(false);
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP] += 3;
}

// The probe instructions as raw bytes, so the assembler cannot pick another encoding. In 64-bit
// mode they decode as their 32-bit-operand forms; only whether they execute matters. The clobbers
// make the compiler keep anything it needs out of RDX and the flags.
void ExchangeAndAdd() {
    asm volatile(".byte 0x0f, 0xc1, 0xd2" ::: "rdx", "cc", "memory");
}
void MoveFromControlRegister0() {
    asm volatile(".byte 0x0f, 0x20, 0xc2" ::: "rdx", "memory");
}
void StoreMachineStatusWord() {
    asm volatile(".byte 0x0f, 0x01, 0xe2" ::: "rdx", "memory");
}
void ShiftByImmediate() {
    asm volatile(".byte 0xc1, 0xe2, 0x05" ::: "rdx", "cc", "memory");
}

}  // namespace

bool IsPre286PushSp() {
    std::uint64_t noted = 0;
    std::uint64_t stored = 0;
    // Step over the red zone first: the compiler may keep data below the stack pointer here.
    asm volatile(
        "lea -128(%%rsp), %%rsp\n\t"
        "mov %%rsp, %[noted]\n\t"
        "push %%rsp\n\t"
        "pop %[stored]\n\t"
        "lea 128(%%rsp), %%rsp"
        : [noted] "=&r"(noted), [stored] "=r"(stored)
        :
        : "memory");
    return stored != noted;
}

bool ProbeInstruction(ProbeRoutine instruction) {
    if (IsPre286PushSp()) return false;
    probeOk.store(true);

    // A fault that is blocked when it is raised ends the process, so both stay unblocked while the
    // instruction runs; the caller's mask comes back afterwards.
    sigset_t faults;
    sigset_t savedMask;
    sigemptyset(&faults);
    sigaddset(&faults, SIGILL);
    sigaddset(&faults, SIGSEGV);
    pthread_sigmask(SIG_UNBLOCK, &faults, &savedMask);

    // Outside ring 0 a privileged instruction such as MOV from CR0 raises a protection fault
    // (SIGSEGV) instead of an invalid-instruction fault. An instruction the program may not execute
    // is no use to it either, so that fault counts as a failed probe too.
    struct sigaction trap {};
    trap.sa_sigaction = InvalidOpcodeTrap;
    trap.sa_flags = SA_SIGINFO;
    sigemptyset(&trap.sa_mask);
    sigaction(SIGILL, &trap, &savedInt6);
    sigaction(SIGSEGV, &trap, &savedProtectionFault);

    instruction();

    sigaction(SIGSEGV, &savedProtectionFault, nullptr);
    sigaction(SIGILL, &savedInt6, nullptr);
    pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    return probeOk.load();
}

bool Probe486() {
    return ProbeInstruction(ExchangeAndAdd);
}
bool Probe386() {
    return ProbeInstruction(MoveFromControlRegister0);
}
bool Probe286() {
    return ProbeInstruction(StoreMachineStatusWord);
}
bool Probe186() {
    return ProbeInstruction(ShiftByImmediate);
}

#endif
