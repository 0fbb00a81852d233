#pragma once

// A short write, as on a nearly full disk: what a writer does when the kernel cuts its file off.

#include <functional>

#if ! defined (_WIN32)
# include <signal.h>
# include <sys/resource.h>
# include <sys/wait.h>
# include <unistd.h>

/** Runs body in a child process that may write files of at most maxBytes each (the signal for
    going beyond ignored, so that the write just comes up short); true when body returned true
    there. The parent's own limits stay as they were. */
inline bool passesUnderFileSizeLimit (rlim_t maxBytes, const std::function<bool()>& body)
{
    const pid_t child = ::fork();

    if (child < 0)
        return false;

    if (child == 0)
    {
        ::signal (SIGXFSZ, SIG_IGN);
        const rlimit limit {maxBytes, maxBytes};
        ::setrlimit (RLIMIT_FSIZE, &limit);
        ::_exit (body() ? 0 : 1);
    }

    int status = 0;
    return ::waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
#endif
