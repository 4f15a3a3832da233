#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// Runs work in a child process that an alarm ends after the given seconds, so a call that
// blocks for ever (a FIFO opened for reading, with no writer) fails the test instead of
// hanging it. The child's exit status (work's result, 0..255), or -1 when it did not exit.
inline int RunInChild(const std::function<int()>& work, unsigned seconds = 20) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(seconds);
        ::_exit(work());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}
