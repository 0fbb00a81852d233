/*
 * Reads JSON text into a tree of JsonValue for the tests, which then look members up with find and
 * list them in order with keys. readJson builds one Reader over the text, asks value for a single
 * value, then asks atEnd so that trailing text is refused. value picks object, array, string, a
 * literal word or number from the first character after any spaces. object and array share
 * sequence, which handles the empty case and the loop over commas. Every method moves the one
 * shared position forward through the text, which the Reader only refers to.
 */
#include "JsonReader.h"

#include <cmath>
#include <cstdlib>

namespace curvix::analyse::testing
{

namespace
{
    // One Reader reads one text. Its position only moves forward, and nothing resets it.
    class Reader
    {
    public:
        explicit Reader (const std::string& t)
            : text (t)
        {
        }

        // Returns false on any failure. v may then be partly filled, which is harmless because
        // readJson throws it away.
        bool value (JsonValue& v)
        {
            skipSpace();

            if (position >= text.size())
                return false;

            const auto c = text[position];

            if (c == '{')
                return object (v);

            if (c == '[')
                return array (v);

            if (c == '"')
            {
                v.kind = JsonValue::Kind::string;
                return string (v.string);
            }

            // Only a prefix is compared, so 'nullx' reads as null here and is then refused by
            // atEnd or by the next expect.
            for (const auto& [word, kind, truth] : {std::tuple {"null", JsonValue::Kind::null, false}, {"true", JsonValue::Kind::boolean, true}, {"false", JsonValue::Kind::boolean, false}})
            {
                if (text.compare (position, std::string (word).size(), word) == 0)
                {
                    position += std::string (word).size();
                    v.kind = kind;
                    // boolean is set for null too, where it stays false.
                    v.boolean = truth;
                    return true;
                }
            }

            // Anything else is tried as a number, which fails when no digit follows.
            return number (v);
        }

        // True only when nothing but whitespace is left.
        bool atEnd()
        {
            skipSpace();
            return position == text.size();
        }

    private:
        // Skips the four whitespace characters that JSON allows.
        void skipSpace()
        {
            while (position < text.size() && (text[position] == ' ' || text[position] == '\n' || text[position] == '\r' || text[position] == '\t'))
                ++position;
        }

        // Skips spaces before looking, so spaces are allowed around commas, colons and closing
        // brackets.
        bool expect (char c)
        {
            skipSpace();

            if (position < text.size() && text[position] == c)
            {
                ++position;
                return true;
            }

            return false;
        }

        // Expects position on the opening bracket, which it steps over. '[]' ends at once, and in
        // '[1,]' the element after the comma fails because ']' is not a value.
        template <typename ReadElement>
        bool sequence (char close, ReadElement readElement)
        {
            ++position;

            if (expect (close))
                return true;

            do
            {
                if (! readElement())
                    return false;
            } while (expect (','));

            // After the last element, the closing bracket must follow. Anything else fails.
            return expect (close);
        }

        bool object (JsonValue& v)
        {
            v.kind = JsonValue::Kind::object;
            return sequence ('}', [&]
                             {
                                 std::pair<std::string, JsonValue> member;
                                 skipSpace();

                                 // string() steps over its first character without checking it, so
                                 // the opening quote of the key must be checked here first.
                                 if (position >= text.size() || text[position] != '"' || ! string (member.first) || ! expect (':') || ! value (member.second))
                                     return false;

                                 // Duplicate keys are all kept, in order. find returns the first
                                 // one.
                                 v.members.push_back (std::move (member));
                                 return true; });
        }

        bool array (JsonValue& v)
        {
            v.kind = JsonValue::Kind::array;
            return sequence (']', [&]
                             {
                                 // The element is added before it is read so that value can fill
                                 // it in place.
                                 v.elements.emplace_back();
                                 return value (v.elements.back()); });
        }

        // Expects position on the opening quote. Raw bytes below 0x20 fail, and all other bytes,
        // including those of 0x80 and above, are copied as they are.
        bool string (std::string& out)
        {
            ++position;

            while (position < text.size())
            {
                const auto c = text[position++];

                if (c == '"')
                    return true;

                if ((unsigned char) c < 0x20)
                    return false;

                if (c != '\\')
                {
                    out += c;
                    continue;
                }

                if (position >= text.size())
                    return false;

                const auto e = text[position++];
                // The two strings run in parallel: the escape letter at index i stands for the
                // character at index i. For example, 'n' at index 5 gives a newline.
                const std::string simple = "\"\\/bfnrt";
                const std::string meaning = "\"\\/\b\f\n\r\t";

                if (const auto found = simple.find (e); found != std::string::npos)
                {
                    out += meaning[found];
                }
                else if (e == 'u' && position + 4 <= text.size())
                {
                    // Kept as written: the tests compare escapes, not decoded text.
                    out += "\\u" + text.substr (position, 4);
                    position += 4;
                }
                else
                {
                    return false;
                }
            }

            // The text ended before a closing quote.
            return false;
        }

        // For '-2.5e-10' this reads the minus, the digits 2, the point, the digits 5, then e, a
        // minus and the digits 10.
        bool number (JsonValue& v)
        {
            const auto start = position;

            if (position < text.size() && text[position] == '-')
                ++position;

            // Moves over a run of digits and reports whether there was at least one.
            const auto digits = [this]
            {
                const auto from = position;

                while (position < text.size() && std::isdigit ((unsigned char) text[position]))
                    ++position;

                return position > from;
            };

            if (! digits())
                return false;

            // The comma expression steps over the point and then needs digits, so '1.' fails.
            if (position < text.size() && text[position] == '.' && (++position, ! digits()))
                return false;

            if (position < text.size() && (text[position] == 'e' || text[position] == 'E'))
            {
                ++position;

                if (position < text.size() && (text[position] == '+' || text[position] == '-'))
                    ++position;

                if (! digits())
                    return false;
            }

            v.kind = JsonValue::Kind::number;
            // strtod gets only the characters just checked.
            v.number = std::strtod (text.substr (start, position - start).c_str(), nullptr);
            // A number too large for a double, such as 1e999, comes back as infinity and is
            // refused.
            return std::isfinite (v.number);
        }

        // A reference, so the caller's string must outlive the Reader, as it does inside readJson.
        const std::string& text;
        size_t position = 0;
    };
} // namespace

// A linear search that returns the first member with the key. It also returns null for anything
// that is not an object, whose member list is empty.
const JsonValue* JsonValue::find (const std::string& key) const
{
    for (const auto& [k, v] : members)
        if (k == key)
            return &v;

    return nullptr;
}

// The keys come in the order they were read, duplicates included.
std::vector<std::string> JsonValue::keys() const
{
    std::vector<std::string> result;

    for (const auto& member : members)
        result.push_back (member.first);

    return result;
}

std::optional<JsonValue> readJson (const std::string& text)
{
    Reader reader (text);
    JsonValue v;

    // Fails on a bad value and also on text left after the value, such as two values in a row.
    if (! reader.value (v) || ! reader.atEnd())
        return std::nullopt;

    return v;
}

} // namespace curvix::analyse::testing
