#pragma once

// Fixtures for the import, removal and library tool tests: small instruments written by the test
// into a folder of its own, laid out as users keep them (an SFZ beside a Samples folder).

#include "tests/core/LibraryTestSupport.h"

#include <juce_core/juce_core.h>

#include <ostream>
#include <vector>

// Readable failure messages for the values these tests compare.
namespace juce
{
inline void PrintTo(const File& file, std::ostream* out)
{
    *out << file.getFullPathName();
}
inline void PrintTo(const StringArray& strings, std::ostream* out)
{
    *out << strings.joinIntoString(", ");
}
} // namespace juce

namespace importtest
{
inline juce::File writeTinyWav(const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    corvilane::test::writeWavFile(file.getFullPathName().toStdString(), std::vector<float>(64, 0.25f), {});
    return file;
}

// An SFZ at sfzPath whose regions play the given sample references (written as they stand, so
// "../Samples/a.wav" keeps its layout); every sample is created relative to the SFZ's folder
// unless it is absolute.
inline juce::File writeSfz(const juce::File& sfzFile, const juce::StringArray& sampleReferences)
{
    sfzFile.getParentDirectory().createDirectory();
    juce::String text;
    int key = 60;
    for (const auto& reference : sampleReferences)
    {
        text << "<region> sample=" << reference << " key=" << key++ << "\n";
        const auto sample = juce::File::isAbsolutePath(reference)
                                ? juce::File(reference)
                                : sfzFile.getParentDirectory().getChildFile(reference);
        if (!sample.exists())
            writeTinyWav(sample);
    }
    sfzFile.replaceWithText(text);
    return sfzFile;
}

// Every file below folder, as paths relative to it with "/" separators, sorted.
inline juce::StringArray listTree(const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& entry :
         folder.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        paths.add(entry.getRelativePathFrom(folder));
    paths.sort(false);
    return paths;
}
} // namespace importtest
