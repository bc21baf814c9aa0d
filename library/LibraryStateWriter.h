#pragma once

// Writes the library state file's text straight from the catalogue, element by element, into a
// stream. Building the document as JUCE elements first (one element and four attribute strings per
// preset, a hundred thousand presets in a large library) took most of a save's time.
//
// The text is exactly what juce::XmlElement writes for the same document in its default format
// (the declaration, a blank line, two-space indentation, attributes wrapped onto a new line once a
// line passes 60 characters, CR LF line ends, every character outside a small safe set written as
// a character reference): the file's format does not depend on which writer made it.
//
// Threads: any; plain functions over values, no locks.

#include "library/LibraryTypes.h"
#include "library/SfzStreamingPreference.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace LibraryStateWriter
{
// The whole state as the file stores it. False when the stream reports a failed write.
bool writeState(juce::OutputStream& stream, int editorTheme, bool freeBundleRecommendationDismissed,
                const std::vector<ImportedSoundFont>& libraries,
                const std::vector<FavoriteInstrument>& favorites, SfzStreamingPreference streaming);
} // namespace LibraryStateWriter
