#pragma once

// The user's choice of when SFZ instruments stream from disk and how much of each sample stays in
// memory. Process-wide, like the editor theme: every instance plays from the same library and the same
// disk. Stored in the library state file as the root's "sfzStreamThresholdMB" and "sfzPreloadMs"
// attributes; files without them (older ones) give the defaults.

#include "library/LibraryXmlNames.h"
#include "library/XmlNodeAccess.h"

#include <juce_core/juce_core.h>

struct SfzStreamingPreference
{
    int thresholdMegabytes = 256;  // instruments whose decoded samples exceed this stream
    int preloadMilliseconds = 250; // of each streamed sample kept in memory

    static constexpr int maxThresholdMegabytes = 1 << 20;
    static constexpr int maxPreloadMilliseconds = 60000;

    bool operator==(const SfzStreamingPreference& other) const noexcept
    {
        return thresholdMegabytes == other.thresholdMegabytes &&
               preloadMilliseconds == other.preloadMilliseconds;
    }
};

namespace SfzStreamingPreferences
{
// Any thread, lock-free.
SfzStreamingPreference get() noexcept;
// Any thread, lock-free; values outside the ranges are clamped into them.
void set(SfzStreamingPreference preference) noexcept;

// The preference with the library state file's two attributes applied: read leniently, a missing or
// broken one keeps the value it had.
SfzStreamingPreference withStoredValues(SfzStreamingPreference preference, const juce::var& threshold,
                                        const juce::var& preload);

// Reads the two attributes from the state file's root, in any of the shapes the library reads.
template <typename Node> void readFrom(const Node& root)
{
    set(withStoredValues(get(), XmlNodeAccess::attribute(root, LibraryXmlNames::sfzStreamThresholdMB),
                         XmlNodeAccess::attribute(root, LibraryXmlNames::sfzPreloadMs)));
}
// Writes them as whole numbers.
void writeTo(juce::XmlElement& root);
} // namespace SfzStreamingPreferences
