#include "tools/render/RenderOptions.h"

#include "engine/SoundFontEngine.h"

#include <cmath>
#include <cstdlib>

namespace
{
bool readNumber(const juce::String& text, double& valueOut)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;
    const auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    valueOut = std::strtod(start, &end);
    return end != nullptr && *end == '\0' && std::isfinite(valueOut);
}

bool readInteger(const juce::String& text, int& valueOut)
{
    double value = 0.0;
    if (!readNumber(text, value) || value != std::floor(value) || std::abs(value) > 1.0e9)
        return false;
    valueOut = static_cast<int>(value);
    return true;
}
} // namespace

const char* getRenderUsage()
{
    return "usage: corvilane-render (--instrument FILE | --state FILE) --midi FILE.mid --out FILE.wav "
           "[--rate HZ=48000] "
           "[--block N=512] [--bank N --program N] [--polyphony N] [--param ID=VALUE]... [--tail SECONDS=2] "
           "[--stream-threshold MB=256] [--preload-ms N=250]";
}

bool parseRenderOptions(const juce::StringArray& arguments, RenderOptions& options, juce::String& errorOut)
{
    for (int index = 0; index < arguments.size(); ++index)
    {
        const auto& flag = arguments[index];
        if (index + 1 >= arguments.size())
        {
            errorOut = "The option " + flag + " needs a value.";
            return false;
        }
        const auto value = arguments[++index];

        const auto needInteger = [&](int minimum, int maximum, int& target)
        {
            if (!readInteger(value, target) || target < minimum || target > maximum)
            {
                errorOut = "The option " + flag + " needs a whole number from " + juce::String(minimum) +
                           " to " + juce::String(maximum) + ".";
                return false;
            }
            return true;
        };

        if (flag == "--instrument")
            options.instrument = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        else if (flag == "--state")
            options.state = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        else if (flag == "--midi")
            options.midi = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        else if (flag == "--out")
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        else if (flag == "--rate")
        {
            int rate = 0;
            if (!needInteger(8000, 384000, rate))
                return false;
            options.sampleRate = rate;
        }
        else if (flag == "--block")
        {
            if (!needInteger(1, 8192, options.blockSize))
                return false;
        }
        else if (flag == "--bank" || flag == "--program" || flag == "--polyphony")
        {
            int number = 0;
            if (flag == "--polyphony" ? !needInteger(8, SoundFontEngine::polyphonyCeiling, number)
                                      : !needInteger(0, 128, number))
                return false;
            (flag == "--bank"      ? options.bank
             : flag == "--program" ? options.program
                                   : options.polyphony) = number;
        }
        else if (flag == "--stream-threshold" || flag == "--preload-ms")
        {
            int number = 0;
            if (!needInteger(0, flag == "--preload-ms" ? 60000 : 1048576, number))
                return false;
            (flag == "--preload-ms" ? options.preloadMilliseconds : options.streamThresholdMegabytes) =
                number;
        }
        else if (flag == "--tail")
        {
            double seconds = 0.0;
            if (!readNumber(value, seconds) || seconds < 0.0 || seconds > 600.0)
            {
                errorOut = "The option --tail needs a number of seconds from 0 to 600.";
                return false;
            }
            options.tailSeconds = seconds;
        }
        else if (flag == "--param")
        {
            const auto id = value.upToFirstOccurrenceOf("=", false, false).trim();
            double number = 0.0;
            if (!value.contains("=") || id.isEmpty() ||
                !readNumber(value.fromFirstOccurrenceOf("=", false, false), number))
            {
                errorOut = "The option --param needs ID=VALUE with a number, for example masterVolume=0.8.";
                return false;
            }
            options.parameterValues.emplace_back(id, number);
        }
        else
        {
            errorOut = "Unknown option " + flag + ".";
            return false;
        }
    }

    if (options.midi == juce::File() || options.output == juce::File() ||
        (options.instrument == juce::File() && options.state == juce::File()))
    {
        errorOut = "The options --midi and --out are required, with either --instrument or --state.";
        return false;
    }
    if (options.instrument != juce::File() && options.state != juce::File())
    {
        errorOut = "The options --instrument and --state cannot be used together.";
        return false;
    }
    if (options.bank.has_value() != options.program.has_value())
    {
        errorOut = "The options --bank and --program go together.";
        return false;
    }
    return true;
}
