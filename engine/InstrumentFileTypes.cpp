#include "engine/InstrumentFileTypes.h"

namespace InstrumentFileTypes
{

const char* const chooserPattern = "*.sf2;*.sf3;*.sfz";

bool isSoundFont(const juce::File& file)
{
    return file.hasFileExtension(".sf2;.sf3");
}

bool isSfz(const juce::File& file)
{
    return file.hasFileExtension(".sfz");
}

bool isInstrument(const juce::File& file)
{
    return isSoundFont(file) || isSfz(file);
}

} // namespace InstrumentFileTypes
