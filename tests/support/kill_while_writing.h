// Runs a writer in a child process and kills it with SIGKILL once the writer says it has begun.
#pragma once

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

// `write` gets a callback to call once the first bytes are out; it then keeps writing until the
// kill. Returns whether the child died of the signal.
inline bool killWhileWriting(const std::function<void(const std::function<void()>& begun)>& write) {
    int ready[2];
    if (::pipe(ready) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::close(ready[0]);
        write([&] { (void)!::write(ready[1], "w", 1); });
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char signal = 0;
    const bool begun = ::read(ready[0], &signal, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return begun && WIFSIGNALED(status);
}

} // namespace test
