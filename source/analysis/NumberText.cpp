#include "analysis/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace curvix::analysis
{

bool isWhiteSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimWhiteSpace (std::string_view text) noexcept
{
    while (! text.empty() && isWhiteSpace (text.front()))
        text.remove_prefix (1);

    while (! text.empty() && isWhiteSpace (text.back()))
        text.remove_suffix (1);

    return text;
}

LeadingNumber readLeadingNumber (std::string_view text) noexcept
{
    size_t start = 0;

    while (start < text.size() && isWhiteSpace (text[start]))
        ++start;

    // A leading plus is part of a number as people write it; the standard reader takes only a minus.
    bool negative = false;

    if (start < text.size() && (text[start] == '+' || text[start] == '-'))
    {
        negative = text[start] == '-';
        ++start;
    }

    if (start == text.size() || text[start] == '+' || text[start] == '-')
        return {};

    const auto* begin = text.data() + start;
    const auto* end = text.data() + text.size();
    double value = 0.0;
    const auto result = std::from_chars (begin, end, value, std::chars_format::general);

    if (result.ec == std::errc::invalid_argument)
        return {};

    if (result.ec == std::errc::result_out_of_range)
    {
        // Beyond the range of a double: an infinity, unless the exponent is negative (a number
        // too small to tell from zero).
        const std::string_view number (begin, (size_t) (result.ptr - begin));
        const auto exponent = number.find_first_of ("eE");
        const bool tiny = exponent != std::string_view::npos && exponent + 1 < number.size() && number[exponent + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }

    return {true, negative ? -value : value, (size_t) (result.ptr - text.data())};
}

} // namespace curvix::analysis
