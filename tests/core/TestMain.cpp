// Test entry point: every test runs with HOME and XDG_CONFIG_HOME pointing into a fresh temporary
// folder, so that the debug log and library files never land in the real user's folders.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    std::string home = "/tmp/corvilane-test-home-XXXXXX";
    if (mkdtemp(home.data()) == nullptr)
        return 1;
    const std::string config = home + "/.config";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }
    std::system(("rm -rf '" + home + "'").c_str());
    return result;
}
