// corvilane-library as a user meets it: run the built binary with a home folder of its own and read
// what it prints and what it leaves on disk.

#include "tests/core/ImportTestSupport.h"
#include "tests/core/TestFolders.h"
#include "tests/core/ToolProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
class LibraryTool : public ::testing::Test
{
protected:
    void SetUp() override { folder = createUniqueTestFolder("library-tool"); }
    void TearDown() override { folder.deleteRecursively(); }

    // Runs the tool in folder with HOME pointing into it, so it never meets this process's library.
    ToolResult run(const juce::StringArray& arguments) const
    {
        const auto home = folder.getChildFile("home");
        juce::StringArray command{"env", "HOME=" + home.getFullPathName(),
                                  "XDG_CONFIG_HOME=" + home.getChildFile(".config").getFullPathName(),
                                  CORVILANE_LIBRARY_TOOL};
        command.addArray(arguments);
        return runToolProcess(command);
    }

    juce::StringArray listLines() const
    {
        const auto result = run({"list"});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return juce::StringArray::fromLines(result.output.trim());
    }

    juce::File folder;
};
} // namespace

TEST_F(LibraryTool, ImportsListsRenamesAndRemoves)
{
    const auto bank = writeSmallSoundFont(folder.getChildFile("banks/Piano.sf2"));
    const auto pad = importtest::writeSfz(folder.getChildFile("banks/Pad/Pad.sfz"), {"../Samples/p.wav"});

    auto result = run({bank.getFullPathName(), "x"});
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_TRUE(result.output.contains("Usage: corvilane-library")) << result.output;

    // One bad file among good ones: the good ones are imported, the exit status says something failed.
    result = run({"import", bank.getFullPathName(), folder.getChildFile("banks/notes.txt").getFullPathName(),
                  pad.getFullPathName()});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(result.output.contains("Imported Piano into the local library.")) << result.output;
    EXPECT_TRUE(result.output.contains("Only .sf2, .sf3 and .sfz files can be imported.")) << result.output;
    EXPECT_TRUE(result.output.contains("Imported Pad into the local library.")) << result.output;

    auto lines = listLines();
    ASSERT_EQ(lines.size(), 2) << lines.joinIntoString("\n");
    const auto fields = juce::StringArray::fromTokens(lines[0], "\t", "");
    ASSERT_EQ(fields.size(), 5) << lines[0];
    EXPECT_EQ(fields[0], "0");
    EXPECT_EQ(fields[1], "imported");
    EXPECT_EQ(fields[2], "1");
    EXPECT_EQ(fields[3], "Piano");
    const juce::File storedPad(juce::StringArray::fromTokens(lines[1], "\t", "")[4]);
    EXPECT_TRUE(storedPad.existsAsFile());
    EXPECT_TRUE(storedPad.getSiblingFile("../Samples/p.wav").existsAsFile());

    result = run({"rename", "1", "  Warm Pad "});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.output.contains("Renamed imported library to Warm Pad.")) << result.output;
    EXPECT_TRUE(listLines()[1].contains("\tWarm Pad\t"));

    const std::pair<juce::StringArray, juce::String> refusals[] = {
        {{"rename", "1", "   "}, "Library name cannot be empty."},
        {{"rename", "7", "Name"}, "There is no library at index 7"},
        {{"remove", "-1"}, "There is no library at index -1"},
        {{"remove", "one"}, "There is no library at index one"},
    };
    for (const auto& [arguments, message] : refusals)
    {
        result = run(arguments);
        EXPECT_EQ(result.exitCode, 1) << arguments.joinIntoString(" ") << ": " << result.output;
        EXPECT_TRUE(result.output.contains(message)) << result.output;
    }

    const auto padImportFolder = storedPad.getParentDirectory().getParentDirectory();
    result = run({"remove", "1"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.output.contains("Removed Warm Pad from the local library.")) << result.output;
    EXPECT_FALSE(padImportFolder.exists());
    EXPECT_TRUE(pad.existsAsFile()); // the user's own file stays
    EXPECT_EQ(listLines().size(), 1);
}

// Ctrl-C during an import cancels it cleanly: exit status 130, no import folder, no library.
TEST_F(LibraryTool, CtrlCCancelsTheImportAndLeavesNothingBehind)
{
    // Many small files: the copy takes a good part of a second, so the interruption lands in it even
    // when this process is slow to notice that the copy has begun.
    const auto instrument =
        importtest::writeManySampleSfz(folder.getChildFile("banks/Big/Big.sfz"), 8000, 480);
    const auto home = folder.getChildFile("home");
    const auto config = home.getChildFile(".config");
    const auto storage = config.getChildFile("Application Support/Orvalis/ImportedSoundFonts");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
        ::execl(CORVILANE_LIBRARY_TOOL, CORVILANE_LIBRARY_TOOL, "import",
                instrument.getFullPathName().toRawUTF8(), static_cast<char*>(nullptr));
        ::_exit(127);
    }

    // Interrupt once the copy has begun: the second sample is in the import folder (one look at a
    // known name, so the check stays quick however many files have arrived).
    const auto copyHasBegun = [&]
    {
        for (const auto& importFolder : storage.findChildFiles(juce::File::findDirectories, false))
            if (importFolder.getChildFile("Samples/s1.wav").exists())
                return true;
        return false;
    };
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000.0;
    while (!copyHasBegun() && juce::Time::getMillisecondCounterHiRes() < deadline)
        std::this_thread::yield();
    ::kill(child, SIGINT);

    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_TRUE(storage.findChildFiles(juce::File::findFilesAndDirectories, false).isEmpty());
    EXPECT_TRUE(listLines().isEmpty());
    EXPECT_TRUE(instrument.existsAsFile());
}
