#include "hosts/window/speaker.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <vector>

#include "hosts/window/quiet_stderr.h"

namespace window {
namespace {

constexpr int kSampleRate = 48000;
constexpr int kBufferSamples = 512;
constexpr float kVolume = 0.15f;
// Tones fade in and out over a few milliseconds so that starting and stopping does not click; the
// fades are alike, so a tone lasts its length from the start of one to the start of the other.
constexpr float kRampStep = 1.0f / (0.003f * kSampleRate);
// A change sounds this long after it was made: more than the time between two calls for sound,
// so that every change is known before its sample is due.
constexpr std::int64_t kLatencySamples = kSampleRate * 30 / 1000;
// While silent, real time is tied to the samples again when the two have drifted this far apart
// (the card's clock is not the system's).
constexpr std::int64_t kDriftSamples = kSampleRate * 4 / 1000;

struct Change {
    std::int64_t atNs;        // real time, when it was made
    std::uint64_t programMs;  // the program clock then
    int hz;
};

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Filled by the program's thread, emptied by the sound thread.
std::mutex postedMutex;
std::vector<Change> posted;
std::atomic<bool> deviceOpen{false};

// Touched only by the sound callback.
struct Voice {
    float phase = 0;  // 0 to 1 over one period
    float gain = 0;
    int hz = 0;      // the pitch sounding (or fading out)
    int wanted = 0;  // the pitch set, 0 for silence
    std::deque<Change> pending;
    std::int64_t samplesDone = 0;
    // Real time to samples: this moment sounds at this sample.
    bool anchored = false;
    std::int64_t anchorNs = 0;
    std::int64_t anchorSample = 0;
    // From the first change after silence until silence again, changes are placed by the program
    // clock: this clock value sounds at this sample. So a tone, and tones back to back, last
    // exactly what the program held them, however its thread was scheduled.
    bool tied = false;
    std::uint64_t tieMs = 0;
    std::int64_t tieSample = 0;
};

Voice voice;
SDL_AudioDeviceID device = 0;

std::int64_t SampleAt(std::int64_t ns) {
    return voice.anchorSample + (ns - voice.anchorNs) * kSampleRate / 1'000'000'000;
}

// The sample at which `change` sounds; the first after silence ties the program clock to the
// samples there (now at the latest, `current`).
std::int64_t SampleOf(const Change& change, std::int64_t current) {
    if (!voice.tied) {
        voice.tied = true;
        voice.tieMs = change.programMs;
        voice.tieSample = std::max(SampleAt(change.atNs), current);
    }
    const auto sinceTie = static_cast<std::int64_t>(change.programMs - voice.tieMs);
    return voice.tieSample + sinceTie * kSampleRate / 1000;
}

bool Silent() {
    return voice.wanted == 0 && voice.gain == 0 && voice.pending.empty();
}

void FillAudio(void*, Uint8* stream, int length) {
    auto* samples = reinterpret_cast<float*>(stream);
    const int count = length / static_cast<int>(sizeof(float));
    const std::int64_t now = NowNs();
    {
        std::lock_guard lock(postedMutex);
        voice.pending.insert(voice.pending.end(), posted.begin(), posted.end());
        posted.clear();
    }
    const std::int64_t first = voice.samplesDone;
    const std::int64_t due = first + kLatencySamples;  // where a change made now belongs
    if (!voice.anchored || (Silent() && std::abs(SampleAt(now) - due) > kDriftSamples)) {
        voice.anchored = true;
        voice.anchorNs = now;
        voice.anchorSample = due;
    }
    for (int i = 0; i < count; ++i) {
        while (!voice.pending.empty() && SampleOf(voice.pending.front(), first + i) <= first + i) {
            voice.wanted = std::min(voice.pending.front().hz, kSampleRate / 2);
            voice.pending.pop_front();
        }
        if (voice.wanted > 0) {
            voice.hz = voice.wanted;  // the phase carries on, so a change of pitch does not click
            voice.gain = std::min(1.0f, voice.gain + kRampStep);
        } else {
            voice.gain = std::max(0.0f, voice.gain - kRampStep);  // fades at the old pitch
        }
        samples[i] =
            voice.gain == 0 ? 0.0f : (voice.phase < 0.5f ? kVolume : -kVolume) * voice.gain;
        voice.phase += static_cast<float>(voice.hz) / kSampleRate;
        if (voice.phase >= 1.0f) voice.phase -= 1.0f;
        if (voice.tied && Silent()) voice.tied = false;
    }
    voice.samplesDone += count;
}

bool OpenDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = kBufferSamples;
    wanted.callback = FillAudio;
    SDL_AudioSpec obtained{};
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) return false;
    deviceOpen.store(true);
    SDL_PauseAudioDevice(device, 0);
    return true;
}

}  // namespace

void OpenSpeaker() {
    const int saved = SilenceStandardError();
    const bool open = OpenDevice();
    RestoreStandardError(saved);
    // The game plays on without sound; the player is told once why it is silent.
    if (!open) std::fprintf(stderr, "brimvolt: no sound, playing silently: %s\n", SDL_GetError());
}

void CloseSpeaker() {
    deviceOpen.store(false);
    if (device != 0) SDL_CloseAudioDevice(device);
    device = 0;
    // Also stops SDL's thread that watches for sound devices coming and going, whose events would
    // otherwise wake a window that is about to go.
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SetSpeaker(int hz, std::uint64_t programMs) {
    const std::int64_t now = NowNs();
    if (!deviceOpen.load()) return;
    std::lock_guard lock(postedMutex);
    posted.push_back({now, programMs, hz > 0 ? hz : 0});
}

}  // namespace window
