// The resonant low-pass: DC gain and peak height against the resonance, and the four-lane path
// matching the single-voice one.

#include "sf2/LowPassFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace corvilane::sf2;

namespace
{

// Steady-state gain of the filter for a sine of the given frequency.
double gainAt(const LowPassCoefficients& c, double hz, double rate)
{
    LowPassFilter filter;
    std::vector<float> x(48000);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = float(std::sin(2 * M_PI * hz * double(i) / rate));
    for (std::size_t i = 0; i < x.size(); i += 64)
        filter.process(c, x.data() + i, 64);
    float peak = 0;
    for (std::size_t i = x.size() / 2; i < x.size(); ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return 20 * std::log10(peak);
}

TEST(LowPassFilter, ResonanceLowersTheDcGainByHalfItsHeightAndPeaksNoHigher)
{
    // The format's rule: the peak stands the resonance above the DC gain, and the DC gain drops by
    // half the resonance, so nothing rises more than half the resonance above unity.
    const double rate = 48000;
    for (const float resonanceCb : {0.0f, 60.0f, 100.0f, 200.0f, 400.0f})
    {
        const double halfDb = resonanceCb / 20.0;
        const LowPassCoefficients k = lowPassCoefficients(1000.0f, resonanceToQ(resonanceCb), float(rate),
                                                          resonanceDcGain(resonanceCb));
        const double dcGain = (k.b0 + k.b1 + k.b2) / (1.0 + k.a1 + k.a2);
        EXPECT_NEAR(20 * std::log10(dcGain), -halfDb, 0.01) << resonanceCb;
        EXPECT_NEAR(gainAt(k, 30, rate), -halfDb, 0.05) << resonanceCb;
        double best = -100;
        for (double hz = 700; hz <= 1100; hz += 5)
            best = std::max(best, gainAt(k, hz, rate));
        if (resonanceCb == 0)
            EXPECT_NEAR(gainAt(k, 1000, rate), -3.0, 0.2); // flat Butterworth: no peak at all
        else
            EXPECT_TRUE(best <= halfDb + 0.05 && best > halfDb - 3.2) << resonanceCb << " peaks at " << best;
        EXPECT_LT(gainAt(k, 8000, rate), -30.0);
    }
}

TEST(LowPassFilter, FourLanesMatchFourSingleFilters)
{
    LowPassCoefficients coefficients[4] = {
        lowPassCoefficients(500, 0.7f, 44100), lowPassCoefficients(2000, 3, 44100),
        lowPassCoefficients(9000, 1, 44100), lowPassCoefficients(100, 10, 44100)};
    LowPassFilter lanes[4], singles[4];
    std::vector<float> a[4], b[4];
    for (int lane = 0; lane < 4; ++lane)
    {
        for (int i = 0; i < 203; ++i)
            a[lane].push_back(float(std::sin(0.1 * i * (lane + 1)) + 0.3 * std::cos(1.3 * i)));
        b[lane] = a[lane];
    }
    // Odd block lengths exercise the tail of the transposed loop.
    for (int at : {0, 64, 128, 192})
    {
        const int n = std::min(at == 192 ? 11 : 64, 203 - at);
        LowPassFilter* filters[4] = {&lanes[0], &lanes[1], &lanes[2], &lanes[3]};
        const LowPassCoefficients* cs[4] = {&coefficients[0], &coefficients[1], &coefficients[2],
                                            &coefficients[3]};
        float* samples[4] = {a[0].data() + at, a[1].data() + at, a[2].data() + at, a[3].data() + at};
        LowPassFilter::processFour(filters, cs, samples, n);
        for (int lane = 0; lane < 4; ++lane)
            singles[lane].process(coefficients[lane], b[lane].data() + at, n);
    }
    for (int lane = 0; lane < 4; ++lane)
        for (int i = 0; i < 203; ++i)
            ASSERT_NEAR(a[lane][i], b[lane][i], 1e-5f) << lane << " " << i;
}

} // namespace
