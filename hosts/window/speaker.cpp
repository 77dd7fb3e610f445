#include "hosts/window/speaker.h"

#include <SDL.h>

#include <algorithm>

#include "hosts/window/host_state.h"
#include "hosts/window/quiet_stderr.h"

namespace window {
namespace {

constexpr int kSampleRate = 48000;
constexpr float kVolume = 0.15f;
// Tones fade in and out over a few milliseconds so that starting and stopping does not click.
constexpr float kRampStep = 1.0f / (0.003f * kSampleRate);

// Touched only by the audio callback.
struct Voice {
    float phase = 0;  // 0 to 1 over one period
    float gain = 0;
    int hz = 0;
};

Voice voice;
SDL_AudioDeviceID device = 0;

void FillAudio(void*, Uint8* stream, int length) {
    auto* samples = reinterpret_cast<float*>(stream);
    const int count = length / static_cast<int>(sizeof(float));
    const int wanted = std::min(state.speakerHz.load(), kSampleRate / 2);
    for (int i = 0; i < count; ++i) {
        if (wanted > 0) {
            voice.hz = wanted;  // the phase carries on, so a change of pitch does not click
            voice.gain = std::min(1.0f, voice.gain + kRampStep);
        } else {
            voice.gain = std::max(0.0f, voice.gain - kRampStep);  // fades at the old pitch
        }
        samples[i] =
            voice.gain == 0 ? 0.0f : (voice.phase < 0.5f ? kVolume : -kVolume) * voice.gain;
        voice.phase += static_cast<float>(voice.hz) / kSampleRate;
        if (voice.phase >= 1.0f) voice.phase -= 1.0f;
    }
}

void OpenDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    wanted.callback = FillAudio;
    SDL_AudioSpec obtained{};
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device != 0) SDL_PauseAudioDevice(device, 0);
}

}  // namespace

void OpenSpeaker() {
    const int saved = SilenceStandardError();
    OpenDevice();
    RestoreStandardError(saved);
}

void CloseSpeaker() {
    if (device != 0) SDL_CloseAudioDevice(device);
    device = 0;
}

}  // namespace window
