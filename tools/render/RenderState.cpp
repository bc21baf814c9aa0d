#include "tools/render/RenderState.h"

#include "plugin/SessionStateBlob.h"
#include "support/UntrustedXml.h"

#include <chrono>
#include <thread>

namespace
{
// The blob as hosts keep it; a file of XML text is wrapped the same way, so that a state written
// or edited by hand renders too.
juce::MemoryBlock readStateBlob(const juce::File& stateFile)
{
    juce::MemoryBlock data;
    stateFile.loadFileAsData(data);
    const auto* bytes = static_cast<const char*>(data.getData());
    if (!juce::CharPointer_UTF8::isValidString(bytes, static_cast<int>(data.getSize())))
        return data; // a binary blob, or bytes the state reader refuses in turn
    const auto text = juce::String::fromUTF8(bytes, static_cast<int>(data.getSize()));
    // Hand-written text is as untrusted as a blob: it goes through the same reader.
    if (text.trimStart().startsWithChar('<'))
        if (const auto document = UntrustedXml::parse(text.toRawUTF8(), text.getNumBytesAsUTF8()))
            SessionStateBlob::write(*document, data);
    return data;
}
} // namespace

bool restoreSavedState(OrvalisAudioProcessor& processor, const juce::File& stateFile, juce::String& statusOut,
                       juce::String& errorOut)
{
    if (!stateFile.existsAsFile())
    {
        errorOut = "The state file does not exist: " + stateFile.getFullPathName();
        return false;
    }

    const auto blob = readStateBlob(stateFile);
    // The processor ignores a state it cannot read, as hosts expect; here that is an error.
    const auto document = SessionStateBlob::read(blob.getData(), static_cast<int>(blob.getSize()));
    if (document == nullptr)
    {
        errorOut = "The file is not a saved corvilane state: " + stateFile.getFullPathName();
        return false;
    }
    if (document->getStringAttribute("sf2Path").isEmpty())
    {
        errorOut = "The saved state names no instrument to render.";
        return false;
    }

    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    while (processor.isRestoreInProgress())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    statusOut = processor.getStatusText();
    if (!processor.getUiSnapshot().hasLoadedInstrument)
    {
        errorOut = statusOut.isNotEmpty() ? statusOut : "The saved instrument could not be loaded.";
        return false;
    }
    return true;
}
