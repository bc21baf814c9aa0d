#pragma once

// The kit's fidelity cases, rendered by scripts/bench with us and with FluidSynth side by side:
//   kit-banks DIR                       writes resonance.sf2, modenv.sf2, wheel.sf2 and channel.sf2
//                                       into DIR, the channel default cases as "program name" lines
//                                       into DIR/channel-cases.txt, and prints the resonance cases,
//                                       "program cutoff_hz resonance_cb"
//   level-db WAV START_S END_S          RMS level of the mono mix over that stretch, in dB
//   balance-db WAV START_S END_S        RMS level of the right channel against the left, in dB
//   pitch-track WAV HZ STEP_S COUNT WINDOW_S
//                                       "milliseconds cents" lines: the pitch against HZ in windows
//                                       starting every STEP_S seconds
int runKitBanks(int argc, char** argv);
int runLevelDb(int argc, char** argv);
int runBalanceDb(int argc, char** argv);
int runPitchTrack(int argc, char** argv);
