#pragma once

// Fixtures for the import, removal and library tool tests: small instruments written by the test
// into a folder of its own, laid out as users keep them (an SFZ beside a Samples folder).

#include "library/RegularFileCopy.h"
#include "tests/core/LibraryTestSupport.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <thread>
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

// An SFZ with many samples of a given size each (in "Samples" beside it), so that copying it
// takes a while.
inline juce::File writeManySampleSfz(const juce::File& sfzFile, int sampleCount, int framesPerSample)
{
    sfzFile.getParentDirectory().createDirectory();
    const auto samples = sfzFile.getParentDirectory().getChildFile("Samples");
    samples.createDirectory();
    juce::String text;
    std::vector<float> frames(static_cast<size_t>(framesPerSample), 0.1f);
    for (int index = 0; index < sampleCount; ++index)
    {
        const auto name = "s" + juce::String(index) + ".wav";
        corvilane::test::writeWavFile(samples.getChildFile(name).getFullPathName().toStdString(), frames, {});
        text << "<region> sample=Samples/" << name << " key=" << (index % 128) << "\n";
    }
    sfzFile.replaceWithText(text);
    return sfzFile;
}

// A copier for the library's imports that copies the first files as usual, then holds the import
// until it is cancelled: tests see it running for as long as they need, whatever the machine's
// speed.
inline ReportingFileCopier copyThenHoldUntilCancelled(int filesBeforeHolding)
{
    auto copied = std::make_shared<std::atomic<int>>(0);
    return [copied, filesBeforeHolding](const juce::File& source, const juce::File& destination,
                                        const CopyProgress& progress)
    {
        if (copied->fetch_add(1) < filesBeforeHolding)
            return copyRegularFileReporting(source, destination, progress);
        while (progress(0))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    };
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
