#include "bench/core/NoteComparison.h"

#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

namespace
{
std::vector<double> mixToMono(const juce::AudioBuffer<float>& buffer)
{
    std::vector<double> mono(static_cast<std::size_t>(buffer.getNumSamples()), 0.0);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int sample = 0; sample < buffer.getNumSamples(); ++sample)
            mono[static_cast<std::size_t>(sample)] +=
                buffer.getSample(channel, sample) / buffer.getNumChannels();
    return mono;
}

void fft(std::vector<std::complex<double>>& data)
{
    const std::size_t size = data.size();
    for (std::size_t i = 1, j = 0; i < size; ++i)
    {
        std::size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (std::size_t length = 2; length <= size; length <<= 1)
    {
        const double angle = -2.0 * juce::MathConstants<double>::pi / static_cast<double>(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t start = 0; start < size; start += length)
        {
            std::complex<double> twiddle(1.0);
            for (std::size_t k = 0; k < length / 2; ++k)
            {
                const auto even = data[start + k];
                const auto odd = data[start + k + length / 2] * twiddle;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
}

// Magnitude spectrum of a Hann-windowed stretch, on a log-frequency grid of 1-cent steps.
std::vector<double> logFrequencySpectrum(const std::vector<double>& signal, std::size_t start,
                                         double sampleRate, double lowHz, int cents)
{
    constexpr std::size_t size = 1 << 15;
    std::vector<std::complex<double>> data(size);
    for (std::size_t i = 0; i < size; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / (size - 1));
        const std::size_t index = start + i;
        data[i] = index < signal.size() ? signal[index] * window : 0.0;
    }
    fft(data);

    std::vector<double> spectrum(static_cast<std::size_t>(cents));
    for (int cent = 0; cent < cents; ++cent)
    {
        const double hz = lowHz * std::pow(2.0, cent / 1200.0);
        const double bin = hz * size / sampleRate;
        const auto lower = static_cast<std::size_t>(bin);
        const double fraction = bin - static_cast<double>(lower);
        if (lower + 1 >= size / 2)
            break;
        const double magnitude =
            std::abs(data[lower]) * (1.0 - fraction) + std::abs(data[lower + 1]) * fraction;
        spectrum[static_cast<std::size_t>(cent)] = std::log(1.0e-9 + magnitude);
    }
    return spectrum;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const std::size_t count = std::min(a.size(), b.size());
    if (count < 2)
        return 0.0;
    const double meanA =
        std::accumulate(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(count), 0.0) / count;
    const double meanB =
        std::accumulate(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(count), 0.0) / count;
    double covariance = 0.0, varianceA = 0.0, varianceB = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        covariance += (a[i] - meanA) * (b[i] - meanB);
        varianceA += (a[i] - meanA) * (a[i] - meanA);
        varianceB += (b[i] - meanB) * (b[i] - meanB);
    }
    return varianceA > 0.0 && varianceB > 0.0 ? covariance / std::sqrt(varianceA * varianceB) : 0.0;
}

// The shift in cents that best lines up the two log-frequency spectra (found to a tenth of a cent by
// a parabola through the best whole-cent shift and its neighbours).
double bestSpectralShiftCents(const std::vector<double>& ours, const std::vector<double>& reference,
                              int maxShift)
{
    std::vector<double> scores;
    for (int shift = -maxShift; shift <= maxShift; ++shift)
    {
        double score = 0.0;
        int used = 0;
        for (std::size_t i = static_cast<std::size_t>(maxShift); i + maxShift < reference.size(); ++i)
        {
            score += ours[i + static_cast<std::size_t>(shift)] * reference[i];
            ++used;
        }
        scores.push_back(used > 0 ? score / used : 0.0);
    }
    const auto best =
        static_cast<std::size_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
    double offset = 0.0;
    if (best > 0 && best + 1 < scores.size())
    {
        const double left = scores[best - 1], middle = scores[best], right = scores[best + 1];
        const double curvature = left - 2.0 * middle + right;
        if (curvature < 0.0)
            offset = 0.5 * (left - right) / curvature;
    }
    return static_cast<double>(best) - maxShift + offset;
}

std::vector<double> rmsFrames(const std::vector<double>& signal, std::size_t frameLength)
{
    std::vector<double> frames;
    for (std::size_t start = 0; start + frameLength <= signal.size(); start += frameLength)
    {
        double sum = 0.0;
        for (std::size_t i = start; i < start + frameLength; ++i)
            sum += signal[i] * signal[i];
        frames.push_back(std::sqrt(sum / frameLength));
    }
    return frames;
}

double rmsDb(const std::vector<double>& signal)
{
    double sum = 0.0;
    for (const double value : signal)
        sum += value * value;
    return 10.0 * std::log10(1.0e-20 + sum / std::max<std::size_t>(1, signal.size()));
}

// Where the note starts: the first sample above -60 dB of the peak.
std::size_t findOnset(const std::vector<double>& signal)
{
    double peak = 0.0;
    for (const double value : signal)
        peak = std::max(peak, std::abs(value));
    for (std::size_t i = 0; i < signal.size(); ++i)
        if (std::abs(signal[i]) > peak * 0.001)
            return i;
    return 0;
}
} // namespace

NoteComparison compareNotes(const juce::AudioBuffer<float>& ours, const juce::AudioBuffer<float>& reference,
                            double sampleRate)
{
    auto oursMono = mixToMono(ours);
    auto referenceMono = mixToMono(reference);

    // Line the onsets up so that envelope frames compare like with like.
    oursMono.erase(oursMono.begin(), oursMono.begin() + static_cast<std::ptrdiff_t>(findOnset(oursMono)));
    referenceMono.erase(referenceMono.begin(),
                        referenceMono.begin() + static_cast<std::ptrdiff_t>(findOnset(referenceMono)));
    const std::size_t length = std::min(oursMono.size(), referenceMono.size());
    oursMono.resize(length);
    referenceMono.resize(length);

    NoteComparison result;
    const auto analysisStart = static_cast<std::size_t>(0.05 * sampleRate);
    constexpr double lowHz = 20.0;
    constexpr int cents = 1200 * 10; // 20 Hz to 20 kHz
    const auto oursSpectrum = logFrequencySpectrum(oursMono, analysisStart, sampleRate, lowHz, cents);
    const auto referenceSpectrum =
        logFrequencySpectrum(referenceMono, analysisStart, sampleRate, lowHz, cents);
    result.pitchDifferenceCents = bestSpectralShiftCents(oursSpectrum, referenceSpectrum, 100);
    result.loudnessDifferenceDb = rmsDb(oursMono) - rmsDb(referenceMono);
    const auto frameLength = static_cast<std::size_t>(0.01 * sampleRate);
    result.envelopeCorrelation =
        correlation(rmsFrames(oursMono, frameLength), rmsFrames(referenceMono, frameLength));
    return result;
}
