// Audio clips: PCM samples as floats in -1..1, interleaved by channel, with their frequency. Decoded
// from WAV (PCM 8/16/24/32-bit integer and 32-bit float, plain or extensible header) and Ogg Vorbis
// (stb_vorbis). A frame is one sample per channel; Samples() counts frames, as clips do.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/Bundle.h"

namespace velora {

class AudioClip final : public BundleAsset {
public:
    static constexpr int kMaxChannels = 16;
    static constexpr std::int64_t kMaxSamples = 1ll << 28;  // frames x channels kept in memory at most

    // An empty (silent) loose clip. nullptr, logged, for a frame count below 0, channels outside
    // 1..kMaxChannels, a frequency outside 1..768000 or more than kMaxSamples samples.
    static std::shared_ptr<AudioClip> Create(std::string name, std::int64_t lengthSamples, int channels, int frequency);

    // The factories of ".wav" and ".ogg" entries: nullptr with *error saying what is wrong.
    static std::unique_ptr<AudioClip> DecodeWav(std::string entryName, std::span<const std::uint8_t> bytes,
                                                std::string* error);
    static std::unique_ptr<AudioClip> DecodeOgg(std::string entryName, std::span<const std::uint8_t> bytes,
                                                std::string* error);

    AudioClip(std::string entryName, std::string name, int channels, int frequency, std::vector<float> data);

    std::string TypeName() const override { return "AudioClip"; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    int Channels() const { return channels_; }
    int Frequency() const { return frequency_; }
    std::int64_t Samples() const { return static_cast<std::int64_t>(data_.size()) / channels_; }  // frames
    double Length() const { return static_cast<double>(Samples()) / frequency_; }         // seconds

    // Interleaved samples from frame `offsetSamples` on, as many as fit; false (nothing written) for an
    // offset outside the clip.
    bool SetData(std::span<const float> data, std::int64_t offsetSamples = 0);
    // Fills `out` from frame `offsetSamples` on, wrapping around the end the way looping playback does.
    bool GetData(std::span<float> out, std::int64_t offsetSamples = 0) const;
    const std::vector<float>& Data() const { return data_; }

private:
    std::string name_;
    int channels_;
    int frequency_;
    std::vector<float> data_;
};

}  // namespace velora
