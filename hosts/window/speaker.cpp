#include "hosts/window/speaker.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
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
// fades are alike, so a tone still lasts its length between the halfway points.
constexpr float kRampStep = 1.0f / (0.003f * kSampleRate);
// A change sounds this long after it was made: more than the time between two calls for sound,
// so that every change is known before its sample is due.
constexpr std::int64_t kLatencySamples = kSampleRate * 30 / 1000;
// While silent, the stamps are tied to the samples again when the two have drifted this far apart
// (the card's clock is not the system's).
constexpr std::int64_t kDriftSamples = kSampleRate * 4 / 1000;

struct Change {
    std::int64_t atNs;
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
    bool anchored = false;
    std::int64_t anchorNs = 0;      // this moment ...
    std::int64_t anchorSample = 0;  // ... sounds at this sample
};

Voice voice;
SDL_AudioDeviceID device = 0;

std::int64_t SampleAt(std::int64_t ns) {
    return voice.anchorSample + (ns - voice.anchorNs) * kSampleRate / 1'000'000'000;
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
    // Never while a change waits: the ends of a tone must share one tie.
    const bool silent = voice.wanted == 0 && voice.gain == 0 && voice.pending.empty();
    if (!voice.anchored || (silent && std::abs(SampleAt(now) - due) > kDriftSamples)) {
        voice.anchored = true;
        voice.anchorNs = now;
        voice.anchorSample = due;
    }
    for (int i = 0; i < count; ++i) {
        while (!voice.pending.empty() && SampleAt(voice.pending.front().atNs) <= first + i) {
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
    }
    voice.samplesDone += count;
}

void OpenDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = kBufferSamples;
    wanted.callback = FillAudio;
    SDL_AudioSpec obtained{};
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) return;
    deviceOpen.store(true);
    SDL_PauseAudioDevice(device, 0);
}

}  // namespace

void OpenSpeaker() {
    const int saved = SilenceStandardError();
    OpenDevice();
    RestoreStandardError(saved);
}

void CloseSpeaker() {
    deviceOpen.store(false);
    if (device != 0) SDL_CloseAudioDevice(device);
    device = 0;
    // Also stops SDL's thread that watches for sound devices coming and going, whose events would
    // otherwise wake a window that is about to go.
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SetSpeaker(int hz, std::chrono::steady_clock::time_point at) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    if (!deviceOpen.load()) return;
    std::lock_guard lock(postedMutex);
    posted.push_back({now, hz > 0 ? hz : 0});
}

}  // namespace window
