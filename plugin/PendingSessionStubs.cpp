// TEMPORARY: stand-ins for the library loading and unloading that the session work provides. They
// let the import and removal link and run until that work is merged; delete this file then.

#include "plugin/PluginProcessor.h"

bool OrvalisAudioProcessor::loadImportedLibrary(int)
{
    return false;
}

void OrvalisAudioProcessor::unloadSoundFont()
{
    engine.unload();
    const juce::ScopedLock scopedLock(catalogueLock);
    currentSoundFontPath.clear();
    selectedLibraryIndex = -1;
}
