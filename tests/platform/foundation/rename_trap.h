// Runs a writer in a child process that a seccomp filter stops at its first rename call: the
// moment after the new file has its temporary name and before it takes the destination's.
#pragma once

#include <csignal>
#include <cstddef>
#include <functional>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

#if defined(__x86_64__)
constexpr unsigned renameTrapArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned renameTrapArch = AUDIT_ARCH_AARCH64;
#endif

// A child writer held at its rename. `begin` answers whether the trap was set, `killed`
// whether the child then died of SIGKILL; `finished` is for a child that never renamed.
class RenameTrap {
public:
    enum class Outcome { unsupported, heldAtRename, finished };

    // Forks and runs `write` in the child with every rename call trapped. Returns once the
    // child reached a rename (it then waits there, alive) or ended without one.
    Outcome begin(const std::function<void()>& write) {
#ifndef __NR_renameat2
        return Outcome::unsupported;
#else
        int ready[2];
        if (::pipe(ready) != 0) return Outcome::unsupported;
        child_ = ::fork();
        if (child_ < 0) return Outcome::unsupported;
        if (child_ == 0) {
            ::close(ready[0]);
            signalPipe() = ready[1];
            if (!trapRenames()) ::_exit(77);
            write();
            ::_exit(0);
        }
        ::close(ready[1]);
        char word = 0;
        const bool atRename = ::read(ready[0], &word, 1) == 1;
        ::close(ready[0]);
        if (atRename) return Outcome::heldAtRename;
        int status = 0;
        ::waitpid(child_, &status, 0);
        child_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Outcome::finished : Outcome::unsupported;
#endif
    }

    // Kills the held child as kill -9 would; true when it died of the signal.
    bool kill() {
        if (child_ <= 0) return false;
        ::kill(child_, SIGKILL);
        int status = 0;
        const bool reaped = ::waitpid(child_, &status, 0) == child_;
        child_ = -1;
        return reaped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    ~RenameTrap() { kill(); }

private:
    static int& signalPipe() {
        static int fd = -1;
        return fd;
    }

    // The trapped call raises SIGSYS; the handler says so and waits to be killed.
    static void heldAtRename(int) {
        (void)!::write(signalPipe(), "r", 1);
        for (;;) ::pause();
    }

    static bool trapRenames() {
#ifdef __NR_renameat2
        struct sigaction action {};
        action.sa_handler = heldAtRename;
        if (::sigaction(SIGSYS, &action, nullptr) != 0) return false;
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, renameTrapArch, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_rename
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rename, 3, 0),
#else
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 3, 0),
#endif
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
               ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
#else
        return false;
#endif
    }

    pid_t child_ = -1;
};

} // namespace test
