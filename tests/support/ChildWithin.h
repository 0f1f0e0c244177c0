#pragma once

// Work that could block for ever (opening a FIFO, reading a device) run in a child
// process that the system ends after a time: a regression fails its test instead of
// hanging the suite.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace TavikTest {

/// What a child run by RunInChildWithin reported.
struct ChildResult {
    bool Finished = false; ///< false: it was still busy when its time ran out, or it died
    std::string Output;    ///< what `work` returned (or the text of what it threw)
};

/// Runs `work` in a forked child that SIGALRM ends after `seconds`; returns the text the
/// work returned once it finished. An exception out of `work` is reported as its what().
/// `addressSpace`, when not 0, caps the child's address space (RLIMIT_AS) so that an
/// unbounded read fails fast; sanitizer builds, whose shadow memory the cap would
/// take, go without it.
inline ChildResult RunInChildWithin(unsigned seconds, const std::function<std::string()>& work,
                                    std::uint64_t addressSpace = 0) {
    ChildResult result;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        result.Output = "pipe failed";
        return result;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        result.Output = "fork failed";
        return result;
    }
    if (pid == 0) {
        ::close(pipeEnds[0]);
        ::signal(SIGALRM, SIG_DFL);
        ::alarm(seconds);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        if (addressSpace != 0) {
            const rlimit cap{addressSpace, addressSpace};
            ::setrlimit(RLIMIT_AS, &cap);
        }
#else
        (void)addressSpace;
#endif
        std::string text;
        try {
            text = work();
        } catch (const std::exception& e) {
            text = std::string("exception: ") + e.what();
        } catch (...) {
            text = "exception of an unknown type";
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(pipeEnds[1], text.data() + done, text.size() - done);
            if (n <= 0)
                ::_exit(3);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n > 0)
            result.Output.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.Finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!result.Finished)
        result.Output = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM
                            ? "still blocked after " + std::to_string(seconds) + " seconds"
                            : "the child died (status " + std::to_string(status) + ")";
    return result;
}

} // namespace TavikTest
