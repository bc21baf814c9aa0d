#pragma once

// Splitting SFZ text into headers and opcodes, one line at a time.
//
// Everything here works on UTF-8 bytes: every character that SFZ syntax gives a meaning to is ASCII,
// and no byte of a multi-byte UTF-8 character is ASCII, so scanning bytes never splits a character.
// The views returned point into the caller's text; nothing here allocates except the token vector.

#include <string_view>
#include <vector>

struct SfzToken
{
    enum class Kind
    {
        header,
        opcode
    };

    Kind kind = Kind::opcode;
    // header: the text between '<' and '>' as written (untrimmed); opcode: the key, never empty
    // unless the line had "=value" with nothing before the '='.
    std::string_view text;
    // opcode only: the value, surrounding quotes removed, trailing white space removed (a value that
    // was not quoted keeps its leading white space: whoever stores it trims it).
    std::string_view value;
};

bool isSfzWhitespace(char c) noexcept;
std::string_view trimSfzWhitespace(std::string_view text) noexcept;

// Cuts the line at the first "//" that is outside double quotes, so that a quoted path such as
// "http://x" or "a//b.wav" survives. There are no block comments.
std::string_view stripSfzComment(std::string_view line) noexcept;

// Replaces tokens with the headers and opcodes of one line whose comment has already been stripped.
// Never fails: text that is neither a header nor key=value is skipped word by word, and a '<' with no
// closing '>' drops the rest of the line.
void tokeniseSfzLine(std::string_view line, std::vector<SfzToken>& tokens);
