// corvilane-library: the plug-in's instrument library from the shell. It builds the processor, so it
// reads and writes the same library state file and storage folder as the plug-in, and runs the same
// import, removal and rename operations the window does. Users with a folder of banks can import
// them all at once; scripts can list what is there.

#include "library/LibraryImport.h"
#include "plugin/PluginProcessor.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>

#include <unistd.h>

namespace
{
const char* const usage = "Usage: corvilane-library list\n"
                          "       corvilane-library import FILE...\n"
                          "       corvilane-library remove INDEX\n"
                          "       corvilane-library rename INDEX NAME";

int fail(const juce::String& message)
{
    std::cerr << "corvilane-library: " << message << std::endl;
    return 1;
}

// The entry at a library index given on the command line; false with the reason in errorOut.
bool findLibrary(const OrvalisAudioProcessor& processor, const juce::String& text, int& indexOut,
                 ImportedSoundFont& entryOut, juce::String& errorOut)
{
    const auto libraries = processor.getLibraries();
    const auto trimmed = text.trim();
    const bool isNumber = trimmed.isNotEmpty() && trimmed.containsOnly("0123456789") && trimmed.length() < 10;
    indexOut = isNumber ? trimmed.getIntValue() : -1;
    if (indexOut < 0 || indexOut >= static_cast<int>(libraries.size()))
    {
        errorOut = "There is no library at index " + text + " (the library holds " +
                   juce::String(libraries.size()) + ").";
        return false;
    }
    entryOut = libraries[static_cast<size_t>(indexOut)];
    return true;
}

// A copy of the library with that identifier, wherever it is now; nullopt when it is gone.
std::optional<ImportedSoundFont> findByIdentifier(const OrvalisAudioProcessor& processor,
                                                  const juce::String& id)
{
    for (const auto& entry : processor.getLibraries())
        if (entry.identifier == id)
            return entry;
    return std::nullopt;
}

int listLibraries(const OrvalisAudioProcessor& processor)
{
    const auto libraries = processor.getLibraries();
    for (size_t index = 0; index < libraries.size(); ++index)
    {
        const auto& entry = libraries[index];
        std::cout << index << '\t' << (entry.isIncludedContent ? "included" : "imported") << '\t'
                  << entry.presets.size() << '\t' << entry.displayName << '\t' << entry.storedFilePath
                  << std::endl;
    }
    return 0;
}

// Set by Ctrl-C; the import loop sees it and cancels. Lock-free, so a signal handler may set it.
std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int)
{
    interrupted = true;
}

// The progress line a terminal shows: the status line's words, the copy rate and the time left.
juce::String describeProgress(const ImportProgress& progress, double elapsedSeconds)
{
    auto line = formatImportProgress(progress);
    if (elapsedSeconds > 0.5 && progress.bytesDone > 0)
    {
        const double bytesPerSecond = static_cast<double>(progress.bytesDone) / elapsedSeconds;
        const double secondsLeft =
            static_cast<double>(progress.bytesTotal - progress.bytesDone) / bytesPerSecond;
        line << ", " << juce::String(bytesPerSecond / 1.0e6, 1) << " MB/s, "
             << juce::String(juce::roundToInt(secondsLeft)) << " s left";
    }
    return line;
}

// The exit status after Ctrl-C, as shells report a command ended by SIGINT.
constexpr int interruptedExitCode = 130;

enum class ImportResult
{
    imported,
    failed,
    interrupted
};

// Runs one import on the library's worker and waits for it, drawing the progress line on a
// terminal. Ctrl-C cancels it; the cancelled import leaves nothing behind.
ImportResult importOne(OrvalisAudioProcessor& processor, const juce::File& file, bool showProgress)
{
    const auto before = processor.getImportProgress();
    processor.queueImports({file}, false);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    while (!processor.waitForImports(100))
    {
        if (interrupted)
        {
            processor.stopImports();
            if (showProgress)
                std::cerr << "\r\033[K";
            std::cerr << processor.getStatusText() << std::endl;
            return ImportResult::interrupted;
        }
        const auto progress = processor.getImportProgress();
        if (showProgress && progress.active)
            std::cerr << "\r\033[K"
                      << describeProgress(progress,
                                          (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0)
                      << std::flush;
    }
    if (showProgress)
        std::cerr << "\r\033[K" << std::flush;
    return processor.getImportProgress().importsSucceeded > before.importsSucceeded ? ImportResult::imported
                                                                                    : ImportResult::failed;
}

int importFiles(OrvalisAudioProcessor& processor, const juce::StringArray& paths)
{
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    const bool showProgress = ::isatty(STDERR_FILENO) == 1;

    bool allImported = true;
    for (const auto& path : paths)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
        // What the worker would skip still gets its message, from the import's own checks.
        auto result = ImportResult::failed;
        if (isImportableInstrumentFile(file))
            result = importOne(processor, file, showProgress);
        else if (processor.importSoundFont(file, false))
            result = ImportResult::imported;
        if (result == ImportResult::interrupted)
            return interruptedExitCode;
        if (result == ImportResult::imported)
            std::cout << processor.getStatusText() << std::endl;
        else
            allImported = fail(file.getFullPathName() + ": " + processor.getStatusText()) == 0;
    }
    return allImported ? 0 : 1;
}

// The operations report only through the status text; success is judged by what they changed.
int removeLibrary(OrvalisAudioProcessor& processor, const juce::String& indexText)
{
    int index = -1;
    ImportedSoundFont entry;
    juce::String error;
    if (!findLibrary(processor, indexText, index, entry, error))
        return fail(error);

    processor.removeImportedLibrary(index);
    if (findByIdentifier(processor, entry.identifier).has_value())
        return fail(processor.getStatusText());
    std::cout << processor.getStatusText() << std::endl;
    return 0;
}

int renameLibrary(OrvalisAudioProcessor& processor, const juce::String& indexText, const juce::String& name)
{
    int index = -1;
    ImportedSoundFont entry;
    juce::String error;
    if (!findLibrary(processor, indexText, index, entry, error))
        return fail(error);

    processor.renameImportedLibrary(index, name);
    const auto renamed = findByIdentifier(processor, entry.identifier);
    if (!renamed.has_value() || entry.isIncludedContent || name.trim().isEmpty() ||
        renamed->displayName != name.trim())
        return fail(processor.getStatusText());
    std::cout << processor.getStatusText() << std::endl;
    return 0;
}

int runCommand(OrvalisAudioProcessor& processor, const juce::StringArray& arguments)
{
    const auto& command = arguments[0];
    if (command == "list" && arguments.size() == 1)
        return listLibraries(processor);
    if (command == "import" && arguments.size() >= 2)
        return importFiles(processor, juce::StringArray(arguments.begin() + 1, arguments.size() - 1));
    if (command == "remove" && arguments.size() == 2)
        return removeLibrary(processor, arguments[1]);
    if (command == "rename" && arguments.size() == 3)
        return renameLibrary(processor, arguments[1], arguments[2]);
    std::cerr << usage << std::endl;
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray arguments;
    for (int index = 1; index < argc; ++index)
        arguments.add(juce::String::fromUTF8(argv[index]));
    if (arguments.isEmpty())
    {
        std::cerr << usage << std::endl;
        return 2;
    }

    auto processor = std::make_unique<OrvalisAudioProcessor>();
    // The processor scans libraries without a preset cache in the background as it starts; the
    // list shows their presets only once that scan is done.
    while (processor->isHydrationInProgress())
        juce::Thread::sleep(5);
    const int result = runCommand(*processor, arguments);
    // The destructor joins the hydration thread, so nothing is left half-written at exit.
    processor.reset();
    return result;
}
