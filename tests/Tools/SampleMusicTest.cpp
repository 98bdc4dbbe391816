#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Synth.h"

// The sample data's menu tune, as the game plays it (the menus loop the file): half a minute and
// more of music before it comes round again, not a short phrase over and over.
namespace {

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void Fft(std::vector<std::complex<double>>& a, bool inverse)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = 2.0 * std::acos(-1.0) / static_cast<double>(length) * (inverse ? -1.0 : 1.0);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += length) {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
    if (inverse)
        for (auto& value : a)
            value /= static_cast<double>(n);
}

// How alike the samples are to themselves `lag` samples later, for every lag: 1 where the music
// comes round again exactly.
std::vector<double> Likeness(const std::vector<int16_t>& samples)
{
    const size_t n = samples.size();
    size_t size = 1;
    while (size < 2 * n)
        size <<= 1;
    std::vector<std::complex<double>> a(size);
    for (size_t i = 0; i < n; ++i)
        a[i] = samples[i];
    Fft(a, false);
    for (auto& value : a)
        value *= std::conj(value);
    Fft(a, true);
    std::vector<double> energy(n + 1, 0.0);  // of the samples before each index
    for (size_t i = 0; i < n; ++i)
        energy[i + 1] = energy[i] + static_cast<double>(samples[i]) * samples[i];
    std::vector<double> likeness(n, 0.0);
    for (size_t lag = 1; lag < n; ++lag) {
        const double first = energy[n - lag], second = energy[n] - energy[lag];
        likeness[lag] = first > 0.0 && second > 0.0 ? a[lag].real() / std::sqrt(first * second) : 0.0;
    }
    return likeness;
}

} // namespace

TEST(SampleMusic, TheMenuThemePlaysHalfAMinuteBeforeItRepeats)
{
    int rate = 0;
    const std::vector<int16_t> samples =
        DataGen::DecodeSound(ReadFile(std::filesystem::path(DM_SOURCE_DIR) / "data/Data/Music/theme.ogg"), &rate);
    ASSERT_GT(rate, 0);
    const double seconds = static_cast<double>(samples.size()) / rate;
    std::printf("the menu theme lasts %.1f s\n", seconds);
    EXPECT_GE(seconds, 30.0);

    // Nothing of the tune's first half minute comes back within it: music played again after a
    // while would be the same samples again after it. (Four seconds at least are compared.)
    const std::vector<int16_t> halfMinute(samples.begin(), samples.begin() + std::min<size_t>(samples.size(), 30 * rate));
    const std::vector<double> likeness = Likeness(halfMinute);
    size_t mostLag = static_cast<size_t>(rate);
    for (size_t lag = mostLag; lag + 4 * static_cast<size_t>(rate) <= halfMinute.size(); ++lag)
        if (likeness[lag] > likeness[mostLag])
            mostLag = lag;
    const double after = static_cast<double>(mostLag) / rate;
    std::printf("most alike to itself %.2f s later: %.2f\n", after, likeness[mostLag]);
    EXPECT_LT(likeness[mostLag], 0.8) << "the tune comes round again after " << after << " s";
}
