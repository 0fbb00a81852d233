#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace curvix::analyse
{

/** The exit statuses of the analyser. */
enum ExitStatus
{
    /** Every file was read (and in pickup mode the values were derived). */
    exitSuccess = 0,

    /** A file could not be read, or the pickup's values make no sense. */
    exitSomeFailed = 1,

    /** The command line was not usable. */
    exitUsage = 2
};

/** Runs the analyser on its arguments (without the program name): the report goes to `out`,
    messages about files that cannot be read, notes and usage errors to `err`. Returns the
    exit status. */
int runAnalyse (const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace curvix::analyse
