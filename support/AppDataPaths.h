#pragma once

#include <juce_core/juce_core.h>

// Where the product keeps its per-user data (the debug log, the library state file, the default
// storage folder).
namespace AppDataPaths
{
// The per-user application data folder, child "Application Support", child "corvilane".
juce::File getPreferredUserProductDataDirectory();
} // namespace AppDataPaths
