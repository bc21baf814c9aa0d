#pragma once

// Running a built command-line tool as a user would, and reading what it says.

#include <juce_core/juce_core.h>

struct ToolResult
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

inline ToolResult runToolProcess(const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    ToolResult result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    result.exitCode = static_cast<int>(process.getExitCode());
    return result;
}
