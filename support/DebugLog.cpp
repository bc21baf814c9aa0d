#include "support/DebugLog.h"

#include "support/AppDataPaths.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <sstream>
#include <thread>

namespace
{
// One lock for the whole process, created on first use so that logging from static initialisers
// and from any plug-in instance is safe. It is the innermost lock: nothing else is taken under it.
std::recursive_mutex& getLogLock()
{
    static std::recursive_mutex lock;
    return lock;
}

juce::String formatLocalTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return juce::String(text);
}

juce::String describeCurrentThread()
{
    std::ostringstream stream;
    stream << std::this_thread::get_id();
    return juce::String(stream.str());
}
} // namespace

juce::File getDebugLogFile()
{
    return AppDataPaths::getPreferredUserProductDataDirectory(AppDataPaths::productFolderName)
        .getChildFile("debug.log");
}

juce::String formatDebugLogLine(const juce::String& message)
{
    return formatLocalTimestamp() + " [thread " + describeCurrentThread() + "] " + message + "\n";
}

void appendDebugLog(const juce::String& message)
{
    appendDebugLogTo(getDebugLogFile(), message, debugLogSizeLimit);
}

void appendDebugLogTo(const juce::File& logFile, const juce::String& message, juce::int64 sizeLimit)
{
    const std::lock_guard<std::recursive_mutex> guard(getLogLock());

    const auto folder = logFile.getParentDirectory();
    if (folder.getFullPathName().isEmpty())
        return;
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return;

    const auto line = formatDebugLogLine(message).toStdString();
    const auto path = logFile.getFullPathName();

    // One stat per line is all the size check costs. The rename replaces the older file in one
    // step; if it fails the line still goes to the current file, and the next line tries again.
    // An empty file is never moved, so a single line larger than the limit cannot push the
    // previous file out.
    const auto currentSize = logFile.getSize();
    if (currentSize > 0 && currentSize + (juce::int64)line.size() > sizeLimit)
        std::rename(path.toRawUTF8(), (path + ".1").toRawUTF8());

    if (auto* stream = std::fopen(path.toRawUTF8(), "ab"))
    {
        std::fwrite(line.data(), 1, line.size(), stream);
        std::fclose(stream);
    }
}

ScopedDebugTimer::ScopedDebugTimer(juce::String operationName)
    : name(std::move(operationName)), startMilliseconds(juce::Time::getMillisecondCounterHiRes())
{
    appendDebugLog("BEGIN " + name);
}

ScopedDebugTimer::~ScopedDebugTimer()
{
    const double elapsed = juce::Time::getMillisecondCounterHiRes() - startMilliseconds;
    appendDebugLog("END " + name + " (" + formatElapsedMilliseconds(elapsed) + " ms)");
}

juce::String ScopedDebugTimer::formatElapsedMilliseconds(double milliseconds)
{
    return juce::String(juce::jmax(0.0, milliseconds), 1);
}
