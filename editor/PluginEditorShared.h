#pragma once

// What every editor window of the process shares.

#include <atomic>

struct PluginEditorShared
{
    // The theme of every editor window in the process: 1 is "Modern (Flat)", anything else
    // "Classic (Metallic)". Written on the message thread (and once while a processor is
    // constructed), read while painting and by the library state save on any thread, hence atomic.
    static inline std::atomic<int> currentTheme{0};
};
