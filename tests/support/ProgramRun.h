#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

/** What a run of a built program left: its exit status and what it wrote to each stream. */
struct ProgramRun
{
    int exitCode = -1;
    std::string out, err;
};

/** The whole content of a file, or nothing when it cannot be read. */
inline std::string readWholeFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

/** Runs a program with the arguments and waits for it, its output streams going to the files
    "stdout" and "stderr" in the given folder; environment variables given are set for the run
    alone. Header-only, plain POSIX: the tests of the command-line tools use it without the
    framework. */
inline ProgramRun runProgram (const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& folder, const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    const auto outPath = folder + "/stdout";
    const auto errPath = folder + "/stderr";
    std::vector<char*> argv {const_cast<char*> (program.c_str())};

    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));

    argv.push_back (nullptr);
    const auto pid = fork();

    if (pid == 0)
    {
        dup2 (open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        dup2 (open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);

        for (const auto& [name, value] : environment)
            setenv (name.c_str(), value.c_str(), 1);

        execv (argv[0], argv.data());
        _exit (127);
    }

    ProgramRun result;
    int status = 0;

    if (pid > 0 && waitpid (pid, &status, 0) == pid && WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);

    result.out = readWholeFile (outPath);
    result.err = readWholeFile (errPath);
    return result;
}
