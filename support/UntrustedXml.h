#pragma once

// Reading XML that came from outside this process: saved sessions from shared project files, and
// the library state file that any program (or a full disk, or a crash of another tool) may have
// left broken. JUCE's XML reader is built for documents it wrote itself: on some malformed input
// it reads past the end of the text, loops without end or recurses once per nesting level, and it
// expands entities declared in a document type without bound. So it only ever sees text that is
// valid UTF-8 and passes XmlMarkupCheck.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace UntrustedXml
{
// Deeper than any document this plug-in writes by far; the XML reader recurses once per level, and
// a host may call us on a thread with a small stack.
constexpr int maximumElementDepth = 64;

// Any thread. Whether JUCE's XML reader may be given the UTF-8 bytes: valid UTF-8, well-formed,
// no deeper than maximumElementDepth, no document type (this plug-in never writes one).
bool isSafeToParse(const char* utf8Bytes, std::size_t numBytes);

// Any thread. The document element, or nullptr when the bytes are not safe to parse or not XML.
std::unique_ptr<juce::XmlElement> parse(const char* utf8Bytes, std::size_t numBytes);
} // namespace UntrustedXml
