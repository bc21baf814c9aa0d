#pragma once

// A short text form of the MIDI a test plays into an SFZ engine, so that a table of cases reads as the
// events a player would send.

#include "SfzTestSupport.h"

#include <sstream>
#include <string>

namespace sfztest
{
// Events, separated by spaces: "on60" (velocity 100), "on60v30", "off60", "cc64=127", "bend=0" (0..16383),
// "at=100" (channel aftertouch), "polyat60=100" (key 60's pressure), "wait=480" (renders that many samples,
// to let time pass); a "1/" in front sends it on MIDI channel 1 instead of 0.
inline void play(SfzEngine& engine, const std::string& events)
{
    std::istringstream stream(events);
    std::string token;
    while (stream >> token)
    {
        int channel = 0;
        if (const auto slash = token.find('/'); slash != std::string::npos)
        {
            channel = std::stoi(token.substr(0, slash));
            token = token.substr(slash + 1);
        }
        const auto number = [&](std::size_t from)
        {
            return std::stoi(token.substr(from));
        };
        if (token.rfind("on", 0) == 0)
        {
            const auto v = token.find('v');
            engine.noteOn(channel, number(2), v == std::string::npos ? 100 : std::stoi(token.substr(v + 1)));
        }
        else if (token.rfind("off", 0) == 0)
            engine.noteOff(channel, number(3), 0);
        else if (token.rfind("cc", 0) == 0)
            engine.controller(channel, number(2), std::stoi(token.substr(token.find('=') + 1)));
        else if (token.rfind("bend=", 0) == 0)
            engine.pitchWheel(channel, number(5));
        else if (token.rfind("wait=", 0) == 0)
            engine.render(number(5));
        else if (token.rfind("at=", 0) == 0)
            engine.send({0xD0 | channel, number(3)});
        else if (token.rfind("polyat", 0) == 0)
            engine.send({0xA0 | channel, number(6), std::stoi(token.substr(token.find('=') + 1))});
        else
            ADD_FAILURE() << "unknown event " << token;
    }
}

} // namespace sfztest
