#pragma once

// A strict, non-recursive walk over XML text that decides whether JUCE's XML reader may be given
// it. JUCE's reader is built for documents it wrote itself: on some malformed input it recurses
// once per nesting level, reads past the end of the text or loops without end, and it expands
// entities declared in a document type without bound. Saved states come from project files that
// users share, so only well-formed markup of bounded depth, without a document type, gets through.

#include <string_view>

namespace XmlMarkupCheck
{
// Any thread. True for one root element (with an optional declaration, comments and processing
// instructions around it) whose tags are balanced and named alike, whose attributes are name="value"
// pairs, whose references are the five predefined ones or character numbers, and which nests no
// deeper than maximumDepth. Text is UTF-8; markup characters are ASCII, so bytes are walked.
bool isWellFormed(std::string_view text, int maximumDepth);
} // namespace XmlMarkupCheck
