#include "library/ImportProgress.h"

namespace
{
// 2000 -> "2,000": counts of files read better with their thousands marked.
juce::String withThousands(juce::int64 value)
{
    auto digits = juce::String(value);
    const bool negative = digits.startsWithChar('-');
    if (negative)
        digits = digits.substring(1);
    for (int position = digits.length() - 3; position > 0; position -= 3)
        digits = digits.substring(0, position) + "," + digits.substring(position);
    return negative ? "-" + digits : digits;
}

struct SizeUnit
{
    double divisor;
    const char* name;
};

// The unit that shows the total with one or two leading digits.
SizeUnit unitFor(juce::int64 totalBytes)
{
    constexpr double kilobyte = 1000.0, megabyte = kilobyte * 1000.0, gigabyte = megabyte * 1000.0;
    if (totalBytes >= gigabyte)
        return {gigabyte, "GB"};
    if (totalBytes >= megabyte)
        return {megabyte, "MB"};
    return {kilobyte, "KB"};
}
} // namespace

juce::String formatImportProgress(const ImportProgress& progress)
{
    const auto unit = unitFor(progress.bytesTotal);
    auto text = "Importing " + progress.fileName + ": " + withThousands(progress.filesDone) + " of " +
                withThousands(progress.filesTotal) + (progress.filesTotal == 1 ? " file, " : " files, ") +
                juce::String(static_cast<double>(progress.bytesDone) / unit.divisor, 1) + " of " +
                juce::String(static_cast<double>(progress.bytesTotal) / unit.divisor, 1) + " " + unit.name;
    if (progress.queuedImports > 0)
        text << " (" << progress.queuedImports << " more queued)";
    return text;
}

double getImportFraction(const ImportProgress& progress) noexcept
{
    if (progress.bytesTotal > 0)
        return juce::jlimit(
            0.0, 1.0, static_cast<double>(progress.bytesDone) / static_cast<double>(progress.bytesTotal));
    if (progress.filesTotal > 0)
        return juce::jlimit(0.0, 1.0, static_cast<double>(progress.filesDone) / progress.filesTotal);
    return 0.0;
}
