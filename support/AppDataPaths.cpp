#include "support/AppDataPaths.h"

namespace AppDataPaths
{
juce::File getPreferredUserProductDataDirectory()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Application Support")
        .getChildFile("corvilane");
}
} // namespace AppDataPaths
