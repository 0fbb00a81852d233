#pragma once

// A strict reader of JSON text for checking what the analyser prints: objects keep their
// members in order, so that the order of keys can be checked too.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace curvix::analyse::testing
{

struct JsonValue
{
    enum class Kind
    {
        null,
        boolean,
        number,
        string,
        array,
        object
    };

    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0.0;
    std::string string;
    std::vector<JsonValue> elements;
    std::vector<std::pair<std::string, JsonValue>> members;

    /** The member of an object with this key, or null when there is none. */
    const JsonValue* find (const std::string& key) const;

    /** The keys of an object, in order. */
    std::vector<std::string> keys() const;
};

/** Reads a whole JSON text; nothing when it is not valid JSON (trailing text included). */
std::optional<JsonValue> readJson (const std::string& text);

} // namespace curvix::analyse::testing
