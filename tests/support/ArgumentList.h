#pragma once

// A command line as a test's trace shows it: each argument quoted, so that empty ones and ones
// with spaces can be told apart.

#include <string>
#include <vector>

namespace curvix::testing
{
inline std::string quotedArguments (const std::vector<std::string>& arguments)
{
    std::string line;

    for (const auto& a : arguments)
        line += "'" + a + "' ";

    return line;
}
} // namespace curvix::testing
