#pragma once

#include <juce_core/juce_core.h>

// A new, empty folder of its own for one test. ctest runs test processes side by side, so a name
// that is merely free at the moment of asking could be taken by a neighbour; a UUID cannot.
inline juce::File createUniqueTestFolder(const juce::String& prefix)
{
    auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                      .getChildFile("corvilane-" + prefix + "-" + juce::Uuid().toString());
    folder.createDirectory();
    return folder;
}
