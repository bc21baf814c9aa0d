#include "engine/sfz/SfzTokeniser.h"

namespace
{

bool isIdentifierChar(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// True when the text at pos starts something that ends the value before it: a header, or an
// identifier directly followed by '='. This is what lets an unquoted value hold spaces
// ("sample=Grand Piano C4.wav lokey=60") without swallowing the opcodes after it.
bool startsNextToken(std::string_view line, size_t pos) noexcept
{
    if (line[pos] == '<')
        return true;

    auto identifierEnd = pos;
    while (identifierEnd < line.size() && isIdentifierChar(line[identifierEnd]))
        ++identifierEnd;

    return identifierEnd > pos && identifierEnd < line.size() && line[identifierEnd] == '=';
}

// Where an unquoted value starting at pos ends: the start of the white space run before the next
// token, or the end of the line.
size_t findUnquotedValueEnd(std::string_view line, size_t pos) noexcept
{
    while (pos < line.size())
    {
        if (!isSfzWhitespace(line[pos]))
        {
            ++pos;
            continue;
        }

        auto runStart = pos;
        while (pos < line.size() && isSfzWhitespace(line[pos]))
            ++pos;

        if (pos < line.size() && startsNextToken(line, pos))
            return runStart;
    }

    return line.size();
}

} // namespace

bool isSfzWhitespace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimSfzWhitespace(std::string_view text) noexcept
{
    size_t start = 0, end = text.size();

    while (start < end && isSfzWhitespace(text[start]))
        ++start;

    while (end > start && isSfzWhitespace(text[end - 1]))
        --end;

    return text.substr(start, end - start);
}

std::string_view stripSfzComment(std::string_view line) noexcept
{
    // Jumps from slash to slash (a library search, much quicker than looking at every byte: most lines
    // have few slashes or none) and only counts the quotes before a "//" when one turns up.
    bool insideQuotes = false;
    size_t quotesCountedUpTo = 0;

    for (auto slash = line.find('/'); slash != std::string_view::npos; slash = line.find('/', slash + 1))
    {
        if (slash + 1 >= line.size() || line[slash + 1] != '/')
            continue;

        for (auto quote = line.find('"', quotesCountedUpTo); quote < slash; quote = line.find('"', quote + 1))
            insideQuotes = !insideQuotes;

        quotesCountedUpTo = slash;

        if (!insideQuotes)
            return line.substr(0, slash);
    }

    return line;
}

void tokeniseSfzLine(std::string_view line, std::vector<SfzToken>& tokens)
{
    tokens.clear();
    size_t pos = 0;

    for (;;)
    {
        while (pos < line.size() && isSfzWhitespace(line[pos]))
            ++pos;

        if (pos >= line.size())
            return;

        if (line[pos] == '<')
        {
            auto close = line.find('>', pos + 1);

            if (close == std::string_view::npos)
                return;

            tokens.push_back({SfzToken::Kind::header, line.substr(pos + 1, close - pos - 1), {}});
            pos = close + 1;
            continue;
        }

        auto keyStart = pos;
        while (pos < line.size() && !isSfzWhitespace(line[pos]) && line[pos] != '=')
            ++pos;

        // A word with no '=' right after it is not an opcode; the loop above already stopped at the
        // white space (or line end) that ends it.
        if (pos >= line.size() || line[pos] != '=')
            continue;

        auto key = line.substr(keyStart, pos - keyStart);
        ++pos;

        std::string_view value;

        if (pos < line.size() && line[pos] == '"')
        {
            auto close = line.find('"', pos + 1);
            auto valueEnd = close == std::string_view::npos ? line.size() : close;
            value = line.substr(pos + 1, valueEnd - pos - 1);
            pos = close == std::string_view::npos ? line.size() : close + 1;
        }
        else
        {
            auto valueEnd = findUnquotedValueEnd(line, pos);
            value = line.substr(pos, valueEnd - pos);

            while (!value.empty() && isSfzWhitespace(value.back()))
                value.remove_suffix(1);

            pos = valueEnd;
        }

        tokens.push_back({SfzToken::Kind::opcode, key, value});
    }
}
