#pragma once

// The SFZ amplitude envelope: delay, attack from the start level, hold, decay, sustain and release,
// in the format's shapes. The attack rises in a straight line at full scale per attack time (so from
// a start level above zero it arrives early); decay and release fall exponentially, reaching about
// -78 dB (e^-9) in their time, the decay stopping on the sustain level and the release ending the
// voice when its time is up. Each step moves the level before returning it, so a note's first sample
// already carries one attack step. Audio thread, allocation-free.

// One note's stage times in seconds and levels 0..1, with velocity already applied.
struct SfzEnvelopeTimes
{
    float delay = 0.0f, start = 0.0f, attack = 0.0f, hold = 0.0f, decay = 0.0f, sustain = 1.0f,
          release = 0.001f;
};

class SfzAmpEnvelope
{
public:
    // Starts the note at the delay stage; negative or non-finite times count as zero.
    void start(const SfzEnvelopeTimes& times, double sampleRate) noexcept;
    void noteOff() noexcept;
    void reset() noexcept;

    float getNextSample() noexcept;
    // The level of the first of numSamples steps; the envelope then stands where all of them would
    // leave it, each stage crossed in one move instead of a step per sample (a control-rate reader).
    float advance(int numSamples) noexcept;
    bool isActive() const noexcept { return stage != Stage::idle; }
    // True once every further step gives the same level until the next note-off.
    bool isSustaining() const noexcept { return stage == Stage::sustain; }
    // True from the note-off on (and once the envelope has ended).
    bool isReleasing() const noexcept { return stage == Stage::release || stage == Stage::idle; }
    // The level the next step starts from (in the sustain stage: the level every step gives).
    float currentLevel() const noexcept { return level; }

private:
    enum class Stage
    {
        idle,
        delay,
        attack,
        hold,
        decay,
        sustain,
        release
    };

    void enterAttack() noexcept;
    void enterDecay() noexcept;
    void enterHold() noexcept;
    void skip(int numSamples) noexcept;

    Stage stage = Stage::idle;
    float level = 0.0f;
    float sustainLevel = 1.0f;
    float attackStep = 1.0f;    // level per sample
    float decayFactor = 0.0f;   // multiplies the level each decay sample
    float releaseFactor = 0.0f; // the same for the release
    int samplesLeft = 0;        // in the delay, hold, decay or release stage
    int holdSamples = 0, decaySamples = 0, releaseSamples = 1;
};
