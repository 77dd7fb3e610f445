// Finds the speaker's tones in a recording of the window's sound (SDL's disk audio driver: mono
// 32-bit float samples at 48 kHz, no header) and prints one line per tone:
//     START_MS LENGTH_MS HZ
// A tone runs from the start of its fade-in to the start of its fade-out (its last sample at full
// volume); two tones back to back (one pitch right after another) are told apart where the square
// wave's half periods change length. Anything
// that is not silence and not a square wave of steady pitch is reported as "noise START_MS".
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr float kFull = 0.15f * 0.9999f;  // the full volume, give or take rounding
constexpr std::size_t kSilenceGap = 480;  // 10 ms of zeros ends a sounding stretch

double Ms(double sample) {
    return sample * 1000 / kRate;
}

struct Run {
    std::size_t start, end;  // between two sign changes
};

// One sounding stretch [from, to): where its fades start, and its pitches.
void Report(const std::vector<float>& s, std::size_t from, std::size_t to) {
    const std::size_t on = from;
    std::size_t off = to;
    while (off > on && std::fabs(s[off - 1]) < kFull)
        --off;
    if (on >= off) {
        std::printf("noise %.2f\n", Ms(static_cast<double>(from)));
        return;
    }
    // Half periods: the runs between sign changes, whole ones only.
    std::vector<Run> runs;
    std::size_t last = 0;
    bool seen = false;
    for (std::size_t i = from + 1; i < to; ++i) {
        if ((s[i] > 0) == (s[i - 1] > 0) || s[i] == 0 || s[i - 1] == 0) continue;
        if (seen) runs.push_back({last, i});
        last = i;
        seen = true;
    }
    if (runs.size() < 2) {
        std::printf("noise %.2f\n", Ms(static_cast<double>(from)));
        return;
    }
    // Where the pitch changes: between runs of clearly different lengths. A run that holds the
    // change is of neither length; the change is put where the phase says.
    std::vector<double> cuts{static_cast<double>(on)};
    std::vector<double> pitches;
    auto length = [&](std::size_t k) { return static_cast<double>(runs[k].end - runs[k].start); };
    auto same = [](double a, double b) { return std::fabs(a - b) <= 1.5; };
    std::size_t k = 0;
    while (k < runs.size()) {
        const double len = length(k);
        std::size_t j = k + 1;
        while (j < runs.size() && same(length(j), len))
            ++j;
        pitches.push_back(kRate / (2 * len));
        if (j >= runs.size()) break;
        // Runs k..j-1 share a length; run j differs.
        double cut = static_cast<double>(runs[j].start);
        std::size_t next = j;
        if (j + 1 < runs.size() && !same(length(j), length(j + 1))) {
            // Run j is mixed: a half period of phase at the old pitch, then the new one.
            const double a = 1 / (2 * len), b = 1 / (2 * length(j + 1));
            const double mixed = length(j);
            cut = static_cast<double>(runs[j].start) + (0.5 - mixed * b) / (a - b);
            next = j + 1;
        }
        cuts.push_back(cut);
        k = next;
    }
    cuts.push_back(static_cast<double>(off));
    for (std::size_t t = 0; t < pitches.size() && t + 1 < cuts.size(); ++t)
        std::printf("%.2f %.2f %.1f\n", Ms(cuts[t]), Ms(cuts[t + 1] - cuts[t]), pitches[t]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tone_finder AUDIO_FILE\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tone_finder: cannot read %s\n", argv[1]);
        return 2;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::vector<float> s(bytes.size() / sizeof(float));
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(s.size() * sizeof(float)),
              reinterpret_cast<char*>(s.data()));
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == 0) {
            ++i;
            continue;
        }
        const std::size_t from = i;
        std::size_t quiet = 0, end = i;
        while (i < s.size() && quiet < kSilenceGap) {
            if (s[i] != 0) {
                quiet = 0;
                end = i + 1;
            } else {
                ++quiet;
            }
            ++i;
        }
        Report(s, from, end);
    }
    return 0;
}
