#pragma once

#include <csignal>
#include <sys/resource.h>

/**
    Lets the files this process writes grow to at most the given size while an instance lives,
    as a nearly full disk does: the kernel cuts a write off at the limit and the writer sees a
    short write (the signal the kernel sends for it is ignored meanwhile). Only the soft limit
    is lowered, so that any user may set it and put it back. POSIX only.
*/
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = ::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        ::signal (SIGXFSZ, previousHandler);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
};
