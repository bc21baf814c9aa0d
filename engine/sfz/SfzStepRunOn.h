#pragma once

// A control step's sources are read at its first sample; a value held or ramped across the step from
// there would lag them by up to a step. SfzStepRunOn carries a value on at the rate its source is
// moving: the slower of the last step's rate and the one before's while both go the same way, and
// not at all at a start, a turn or a jump, which no guess should overshoot. Audio thread.

// The smaller of two moves (or rates) that go the same way, and 0 when they do not (or either is NaN).
inline float sfzSameWayShorter(float move, float moveBefore) noexcept
{
    if (move > 0.0f && moveBefore > 0.0f)
        return move < moveBefore ? move : moveBefore;
    if (move < 0.0f && moveBefore < 0.0f)
        return move > moveBefore ? move : moveBefore;
    return 0.0f;
}

struct SfzStepRunOn
{
    float before = 0.0f;     // the source's value at the last step's first sample
    float rateBefore = 0.0f; // how fast it had moved per sample into that step

    // The first step: the value as it stands, with no rate yet.
    float start(float value) noexcept
    {
        before = value;
        rateBefore = 0.0f;
        return value;
    }

    // The source gives value at this step's first sample; the last step was 1 / perSampleBefore
    // samples long. Returns the value run on by 'along' samples (half the step for a value held
    // across it, the whole step for the end of a ramp).
    float next(float value, float perSampleBefore, float along) noexcept
    {
        const float rate = (value - before) * perSampleBefore;
        const float ahead = along * sfzSameWayShorter(rate, rateBefore);
        before = value;
        rateBefore = rate;
        return value + ahead;
    }
};
