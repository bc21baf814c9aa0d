#include "support/XmlMarkupCheck.h"

#include <vector>

namespace
{
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || byte >= 0x80;
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

class Walk
{
public:
    explicit Walk(std::string_view textToWalk) : text(textToWalk) {}

    bool document(int maximumDepth)
    {
        if (!skipMisc() || !at("<") || at("</"))
            return false;
        if (!element(maximumDepth))
            return false;
        return skipMisc() && position == text.size();
    }

private:
    bool at(std::string_view prefix) const { return text.substr(position, prefix.size()) == prefix; }

    // Past the terminator; false when there is none.
    bool skipPast(std::string_view terminator)
    {
        const auto found = text.find(terminator, position);
        if (found == std::string_view::npos)
            return false;
        position = found + terminator.size();
        return true;
    }

    bool skipSpace()
    {
        const auto start = position;
        while (position < text.size() && isSpace(text[position]))
            ++position;
        return position > start;
    }

    // A comment or a processing instruction (the declaration among them) at the position, if
    // there is one; false when it is unterminated.
    bool skipCommentOrInstruction(bool& skipped)
    {
        skipped = at("<!--") || at("<?");
        return !skipped || skipPast(at("<?") ? "?>" : "-->");
    }

    // White space, comments and processing instructions.
    bool skipMisc()
    {
        for (bool skipped = true; skipped;)
        {
            skipSpace();
            if (!skipCommentOrInstruction(skipped))
                return false;
        }
        return true;
    }

    bool name(std::string_view& out)
    {
        const auto start = position;
        if (position >= text.size() || !isNameStart(text[position]))
            return false;
        while (position < text.size() && isNameChar(text[position]))
            ++position;
        out = text.substr(start, position - start);
        return true;
    }

    // After '&': a predefined entity or a character number other than zero.
    bool reference()
    {
        for (const std::string_view entity : {"amp;", "lt;", "gt;", "quot;", "apos;"})
            if (at(entity))
            {
                position += entity.size();
                return true;
            }
        if (!at("#"))
            return false;
        ++position;
        const bool hex = at("x");
        if (hex)
            ++position;
        unsigned long value = 0;
        int digits = 0;
        for (; position < text.size() && text[position] != ';'; ++position, ++digits)
        {
            const char c = text[position];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0 || digits >= 8)
                return false;
            value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
        }
        if (position >= text.size() || digits == 0 || value == 0 || value > 0x10ffff)
            return false;
        ++position;
        return true;
    }

    // Character data up to the next '<' (or the end), with its references checked.
    bool characters(char stopAt)
    {
        while (position < text.size() && text[position] != '<' && text[position] != stopAt)
        {
            if (text[position] == '&')
            {
                ++position;
                if (!reference())
                    return false;
            }
            else
                ++position;
        }
        return true;
    }

    // After the tag name: attributes, then "/>" (true in selfClosing) or ">".
    bool attributes(bool& selfClosing)
    {
        for (;;)
        {
            const bool spaced = skipSpace();
            if (at("/>"))
            {
                position += 2;
                selfClosing = true;
                return true;
            }
            if (at(">"))
            {
                ++position;
                selfClosing = false;
                return true;
            }
            std::string_view attributeName;
            if (!spaced || !name(attributeName))
                return false;
            skipSpace();
            if (!at("="))
                return false;
            ++position;
            skipSpace();
            if (position >= text.size() || (text[position] != '"' && text[position] != '\''))
                return false;
            const char quote = text[position++];
            if (!characters(quote) || position >= text.size() || text[position] != quote)
                return false;
            ++position;
        }
    }

    // From the '<' of the root element to just past its end, without recursion.
    bool element(int maximumDepth)
    {
        std::vector<std::string_view> open;
        for (;;)
        {
            if (position >= text.size())
                return false;
            if (text[position] != '<')
            {
                if (!characters('<'))
                    return false;
                continue;
            }
            bool skipped = false;
            if (!skipCommentOrInstruction(skipped))
                return false;
            if (skipped)
                continue;
            if (at("<![CDATA["))
            {
                if (!skipPast("]]>"))
                    return false;
            }
            else if (at("<!"))
                return false; // a document type or another declaration
            else if (at("</"))
            {
                position += 2;
                std::string_view closing;
                if (!name(closing) || open.empty() || closing != open.back())
                    return false;
                skipSpace();
                if (!at(">"))
                    return false;
                ++position;
                open.pop_back();
                if (open.empty())
                    return true;
            }
            else
            {
                ++position;
                std::string_view opening;
                bool selfClosing = false;
                if (!name(opening) || !attributes(selfClosing))
                    return false;
                if (!selfClosing)
                {
                    open.push_back(opening);
                    if (static_cast<int>(open.size()) > maximumDepth)
                        return false;
                }
                else if (open.empty())
                    return true;
            }
        }
    }

    std::string_view text;
    std::size_t position = 0;
};
} // namespace

namespace XmlMarkupCheck
{
bool isWellFormed(std::string_view text, int maximumDepth)
{
    return Walk(text).document(maximumDepth);
}
} // namespace XmlMarkupCheck
