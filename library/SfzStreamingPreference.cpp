#include "library/SfzStreamingPreference.h"

#include "library/LenientValues.h"
#include "library/XmlNodeAccess.h"

#include <atomic>

namespace
{
std::atomic<int> processThreshold{SfzStreamingPreference{}.thresholdMegabytes};
std::atomic<int> processPreload{SfzStreamingPreference{}.preloadMilliseconds};
} // namespace

namespace SfzStreamingPreferences
{
SfzStreamingPreference get() noexcept
{
    return {processThreshold.load(), processPreload.load()};
}

void set(SfzStreamingPreference preference) noexcept
{
    processThreshold =
        juce::jlimit(0, SfzStreamingPreference::maxThresholdMegabytes, preference.thresholdMegabytes);
    processPreload =
        juce::jlimit(0, SfzStreamingPreference::maxPreloadMilliseconds, preference.preloadMilliseconds);
}

SfzStreamingPreference withStoredValues(SfzStreamingPreference preference, const juce::var& threshold,
                                        const juce::var& preload)
{
    if (!threshold.isVoid())
        preference.thresholdMegabytes = LenientValues::toInt(threshold, preference.thresholdMegabytes);
    if (!preload.isVoid())
        preference.preloadMilliseconds = LenientValues::toInt(preload, preference.preloadMilliseconds);
    return preference;
}

void writeTo(juce::XmlElement& root)
{
    const auto preference = get();
    root.setAttribute(LibraryXmlNames::sfzStreamThresholdMB, preference.thresholdMegabytes);
    root.setAttribute(LibraryXmlNames::sfzPreloadMs, preference.preloadMilliseconds);
}
} // namespace SfzStreamingPreferences
