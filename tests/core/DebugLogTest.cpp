#include "support/DebugLog.h"
#include "support/AppDataPaths.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

namespace
{
juce::StringArray readLogLines()
{
    juce::StringArray lines;
    lines.addLines(getDebugLogFile().loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

juce::String uniqueMarker(const char* what)
{
    return juce::String(what) + "-" + juce::Uuid().toString();
}

TEST(DebugLog, LivesInTheProductDataFolderUnderTheConfigHome)
{
    const auto expected = juce::File(juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {}))
                              .getChildFile("Application Support/corvilane/debug.log");
    EXPECT_EQ(getDebugLogFile(), expected);
    EXPECT_EQ(AppDataPaths::getPreferredUserProductDataDirectory(AppDataPaths::productFolderName),
              expected.getParentDirectory());
}

TEST(DebugLog, FirstLineCreatesTheFolderAndWritesTheExactFormat)
{
    getDebugLogFile().getParentDirectory().deleteRecursively();
    const auto marker = uniqueMarker("first line");
    appendDebugLog(marker);

    const auto text = getDebugLogFile().loadFileAsString();
    ASSERT_TRUE(text.endsWithChar('\n'));
    const std::regex format(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \[thread [^\]]+\] )" +
                            std::string(marker.toRawUTF8()) + "\n");
    EXPECT_TRUE(std::regex_match(text.toStdString(), format)) << text;
}

TEST(DebugLog, TimerWritesEndOnEarlyReturn)
{
    const auto name = uniqueMarker("early return");
    const auto measured = [&](bool leaveEarly)
    {
        ScopedDebugTimer timer(name);
        if (leaveEarly)
            return 1;
        return 2;
    };
    measured(true);

    const auto lines = readLogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith("] BEGIN " + name));
    const std::regex endFormat(R"(.*\] END )" + std::string(name.toRawUTF8()) + R"( \(\d+\.\d ms\))");
    EXPECT_TRUE(std::regex_match(lines[lines.size() - 1].toStdString(), endFormat))
        << lines[lines.size() - 1];
}

TEST(DebugLog, ElapsedTimesPrintWithOneDecimal)
{
    EXPECT_EQ(ScopedDebugTimer::formatElapsedMilliseconds(0.04), "0.0");
    EXPECT_EQ(ScopedDebugTimer::formatElapsedMilliseconds(12.34), "12.3");
    EXPECT_EQ(ScopedDebugTimer::formatElapsedMilliseconds(12.36), "12.4");
    EXPECT_EQ(ScopedDebugTimer::formatElapsedMilliseconds(1500.0), "1500.0");
}

TEST(DebugLog, TwoThreadsLoggingAtOnceWriteWholeLinesWithDistinctIdentities)
{
    const auto markerA = uniqueMarker("thread A");
    const auto markerB = uniqueMarker("thread B");
    constexpr int linesPerThread = 200;
    const auto writer = [](juce::String marker)
    {
        for (int index = 0; index < linesPerThread; ++index)
            appendDebugLog(marker + " " + juce::String(index));
    };
    std::thread first(writer, markerA);
    std::thread second(writer, markerB);
    first.join();
    second.join();

    const std::regex lineFormat(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \[thread ([^\]]+)\] (.*))");
    std::set<std::string> threadsA, threadsB;
    int countA = 0, countB = 0;
    for (const auto& line : readLogLines())
    {
        std::smatch match;
        const auto text = line.toStdString();
        ASSERT_TRUE(std::regex_match(text, match, lineFormat)) << text;
        const juce::String message(match[2].str());
        if (message.startsWith(markerA))
        {
            ++countA;
            threadsA.insert(match[1].str());
            EXPECT_TRUE(message.fromLastOccurrenceOf(" ", false, false).containsOnly("0123456789")) << text;
        }
        else if (message.startsWith(markerB))
        {
            ++countB;
            threadsB.insert(match[1].str());
        }
    }
    EXPECT_EQ(countA, linesPerThread);
    EXPECT_EQ(countB, linesPerThread);
    ASSERT_EQ(threadsA.size(), 1u);
    ASSERT_EQ(threadsB.size(), 1u);
    EXPECT_NE(*threadsA.begin(), *threadsB.begin());
}

TEST(DebugLog, RotationKeepsExactlyTwoFilesBelowTheLimitWithTheNewestLinesInOrder)
{
    const auto folder = createUniqueTestFolder("log-rotation");
    const auto logFile = folder.getChildFile("debug.log");
    constexpr juce::int64 limit = 400; // a handful of lines per file
    constexpr int lineCount = 60;
    for (int index = 0; index < lineCount; ++index)
        appendDebugLogTo(logFile, "line " + juce::String(index), limit);

    juce::StringArray names;
    for (const auto& file : folder.findChildFiles(juce::File::findFilesAndDirectories, false))
        names.add(file.getFileName());
    names.sort(false);
    EXPECT_EQ(names, juce::StringArray({"debug.log", "debug.log.1"}));

    const auto older = folder.getChildFile("debug.log.1");
    EXPECT_LE(logFile.getSize(), limit);
    EXPECT_LE(older.getSize(), limit);
    EXPECT_GT(older.getSize(), limit / 2) << "the older file was moved long before it was full";

    // The older file ends exactly where the current one begins, and the current one ends with the
    // last line written: nothing is lost or repeated at the switch.
    juce::StringArray lines;
    lines.addLines(older.loadFileAsString() + logFile.loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_GE(lines.size(), 4);
    const int first = lineCount - lines.size();
    for (int index = 0; index < lines.size(); ++index)
        EXPECT_TRUE(lines[index].endsWith("] line " + juce::String(first + index))) << lines[index];
    folder.deleteRecursively();
}

TEST(DebugLog, AnOversizedLineInAFreshFileKeepsTheOlderFileAndUnwritableLogsAreIgnored)
{
    const auto folder = createUniqueTestFolder("log-oversized");
    const auto logFile = folder.getChildFile("debug.log");
    const auto older = folder.getChildFile("debug.log.1");
    older.replaceWithText("older lines");

    // Moving an empty file aside would only throw the older lines away.
    appendDebugLogTo(logFile, juce::String::repeatedString("x", 300), 100);
    EXPECT_EQ(older.loadFileAsString(), "older lines");
    EXPECT_TRUE(logFile.loadFileAsString().contains("xxx"));

    // A log whose folder is a file costs the caller nothing but the line.
    const auto blocked = folder.getChildFile("blocked");
    blocked.replaceWithText("not a folder");
    appendDebugLogTo(blocked.getChildFile("debug.log"), "lost", 100);
    EXPECT_EQ(blocked.loadFileAsString(), "not a folder");
    folder.deleteRecursively();
}
} // namespace
