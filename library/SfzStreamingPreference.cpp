#include "library/SfzStreamingPreference.h"

#include "library/LenientValues.h"
#include "library/XmlNodeAccess.h"

#include <atomic>

namespace
{
const juce::Identifier thresholdAttribute{"sfzStreamThresholdMB"};
const juce::Identifier preloadAttribute{"sfzPreloadMs"};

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

void readFrom(const juce::XmlElement& root)
{
    auto preference = get();
    if (const auto threshold = XmlNodeAccess::attribute(root, thresholdAttribute); !threshold.isVoid())
        preference.thresholdMegabytes = LenientValues::toInt(threshold, preference.thresholdMegabytes);
    if (const auto preload = XmlNodeAccess::attribute(root, preloadAttribute); !preload.isVoid())
        preference.preloadMilliseconds = LenientValues::toInt(preload, preference.preloadMilliseconds);
    set(preference);
}

void writeTo(juce::XmlElement& root)
{
    const auto preference = get();
    root.setAttribute(thresholdAttribute, preference.thresholdMegabytes);
    root.setAttribute(preloadAttribute, preference.preloadMilliseconds);
}
} // namespace SfzStreamingPreferences
