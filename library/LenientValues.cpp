#include "library/LenientValues.h"

#include <limits>

namespace LenientValues
{
namespace
{
// The digits from the character on, as a whole number with the given sign, saturating at the ends
// of int instead of wrapping on overflow. Works on JUCE's character pointers and on plain bytes.
template <typename Character> int saturatedDigits(Character character, bool negative)
{
    constexpr juce::int64 limit = static_cast<juce::int64>(std::numeric_limits<int>::max()) + 1;
    juce::int64 magnitude = 0;
    for (; *character >= '0' && *character <= '9'; ++character)
        magnitude = juce::jmin(limit, magnitude * 10 + static_cast<juce::int64>(*character - '0'));

    const auto value = negative ? -magnitude : magnitude;
    return static_cast<int>(juce::jlimit(static_cast<juce::int64>(std::numeric_limits<int>::min()),
                                         static_cast<juce::int64>(std::numeric_limits<int>::max()), value));
}

// Like the usual leniency of text-to-number conversion (leading white space, a sign, digits up
// to the first other character) but saturating instead of wrapping on overflow.
int parseLeadingInt(const juce::String& text)
{
    auto character = text.getCharPointer();
    character.incrementToEndOfWhitespace();

    bool negative = false;
    if (*character == '-' || *character == '+')
    {
        negative = *character == '-';
        ++character;
    }
    return saturatedDigits(character, negative);
}
} // namespace

int toInt(const juce::String& text)
{
    return parseLeadingInt(text);
}

int toInt(const char* utf8Text)
{
    // A text that starts with a sign or a digit has no leading white space to skip, and its number
    // ends at the first byte that is not a digit, so reading bytes gives the same number.
    const auto first = *utf8Text;
    if (!((first >= '0' && first <= '9') || first == '-' || first == '+'))
        return parseLeadingInt(juce::String(juce::CharPointer_UTF8(utf8Text)));

    const char* digits = (first == '-' || first == '+') ? utf8Text + 1 : utf8Text;
    return saturatedDigits(digits, first == '-');
}

int toInt(const juce::var& value, int fallback)
{
    if (value.isVoid())
        return fallback;
    if (value.isString())
        return parseLeadingInt(value.toString());
    if (value.isDouble())
    {
        const double number = static_cast<double>(value);
        if (!(number == number)) // NaN
            return 0;
        return static_cast<int>(juce::jlimit(static_cast<double>(std::numeric_limits<int>::min()),
                                             static_cast<double>(std::numeric_limits<int>::max()), number));
    }
    if (value.isInt64())
        return static_cast<int>(juce::jlimit(static_cast<juce::int64>(std::numeric_limits<int>::min()),
                                             static_cast<juce::int64>(std::numeric_limits<int>::max()),
                                             static_cast<juce::int64>(value)));
    return static_cast<int>(value);
}

bool toBool(const juce::var& value, bool fallback)
{
    if (value.isVoid())
        return fallback;
    if (value.isString())
    {
        const auto text = value.toString().trim();
        return parseLeadingInt(text) != 0 || text.equalsIgnoreCase("true") || text.equalsIgnoreCase("yes");
    }
    return static_cast<bool>(value);
}
} // namespace LenientValues
