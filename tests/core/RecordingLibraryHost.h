#pragma once

// An instrument library without a processor: the host records what the library asks of it, so
// the library's own operations can be tested alone. The status text goes into the library as the
// processor's would; a load request makes the library's file current, as a real load starts with.

#include "library/InstrumentLibrary.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class RecordingLibraryHost : public InstrumentLibrary::Host
{
public:
    RecordingLibraryHost() : library(*this) {}

    void setStatusText(const juce::String& text) override
    {
        statuses.add(text);
        library.storeStatusText(text);
    }
    void libraryChanged() override { ++changeNotifications; }
    bool loadImportedLibrary(int libraryIndex) override
    {
        loadRequests.push_back(libraryIndex);
        const auto libraries = library.getLibraries();
        library.setCurrentSoundFontPath(libraries.at(static_cast<size_t>(libraryIndex)).storedFilePath);
        return true;
    }
    void unloadSoundFont() override
    {
        if (onUnload)
            onUnload();
        ++unloads;
        library.clearCurrentSoundFont();
    }
    juce::String getPresetDisplayName(int bank, int program) const override
    {
        return "Preset " + juce::String(bank) + ":" + juce::String(program);
    }

    juce::StringArray statuses;
    int changeNotifications = 0;
    std::vector<int> loadRequests;
    int unloads = 0;
    // Runs at the start of an unload, while the library still holds its files.
    std::function<void()> onUnload;

    InstrumentLibrary library;
};
