#pragma once

// The host keeps the plug-in's session state as an opaque blob: the XML document wrapped in JUCE's
// binary layout (magic number, length, single-line UTF-8 text, a zero byte). Project files travel
// between users, so the reader treats the blob as hostile input.

#include "support/UntrustedXml.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace SessionStateBlob
{
constexpr int maximumElementDepth = UntrustedXml::maximumElementDepth;

// Any thread. Wraps the element in the binary layout hosts store.
void write(const juce::XmlElement& document, juce::MemoryBlock& destination);

// Any thread. The document inside a blob, or nullptr when the blob is not in the layout, is not
// valid UTF-8, or is not well-formed XML within the reader's limits (see isWithinReaderLimits).
std::unique_ptr<juce::XmlElement> read(const void* data, int sizeInBytes);

// Any thread. Whether the untrusted-XML reader accepts the text: well-formed, no deeper than
// maximumElementDepth, no document type (this plug-in never writes one); see UntrustedXml.
bool isWithinReaderLimits(const juce::String& xmlText);
} // namespace SessionStateBlob
