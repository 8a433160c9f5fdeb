/*
 * Creates, fills, reads and decodes clips held as one interleaved float array. Both decoders check
 * the stream's shape, convert it to floats and hand the result to the constructor, which trims it
 * to whole frames; Create builds a silent array of the requested size instead. Offsets in SetData
 * and GetData are frames, so they are multiplied by the channel count to index the array. Decoders
 * report failure through *error, which must not be null, whereas Create logs it.
 */
#include "engine/AudioClip.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/AssetRef.h"
#include "engine/Log.h"

namespace velora {

namespace {

// Assembles a little-endian value byte by byte, so the pointer needs no alignment and the host's
// byte order does not matter. The caller guarantees four readable bytes.
std::uint32_t U32(const std::uint8_t* p) {
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
// With this tag the real encoding sits further on in the format chunk, and DecodeWav replaces the
// tag with it.
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// Dividing the limit by the channel count avoids overflow in frames x channels. For stereo,
// 268435456 / 2 allows 134217728 frames. The channel test comes first, so the division never sees
// zero.
bool ValidShape(std::int64_t frames, int channels, int frequency) {
    return frames >= 0 && channels >= 1 && channels <= AudioClip::kMaxChannels && frequency >= 1 &&
           frequency <= 768000 && frames <= AudioClip::kMaxSamples / channels;
}

}  // namespace

// Channels and frequency are raised to at least 1 because Samples() and Length() divide by them.
AudioClip::AudioClip(std::string entryName, std::string name, int channels, int frequency, std::vector<float> data)
    : BundleAsset(std::move(entryName)),
      name_(std::move(name)),
      channels_(channels < 1 ? 1 : channels),
      frequency_(frequency < 1 ? 1 : frequency),
      data_(std::move(data)) {
    // Seven floats in stereo become six. SetData and GetData rely on the array ending on a frame
    // boundary.
    data_.resize(data_.size() - data_.size() % static_cast<std::size_t>(channels_));  // whole frames only
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, std::int64_t lengthSamples, int channels,
                                             int frequency) {
    if (!ValidShape(lengthSamples, channels, frequency)) {
        Log::Error("AudioClip.Create '" + name + "': " + std::to_string(lengthSamples) + " frames, " +
                   std::to_string(channels) + " channels at " + std::to_string(frequency) + " Hz is not a clip");
        return nullptr;
    }
    std::vector<float> data(static_cast<std::size_t>(lengthSamples * channels), 0.0f);
    return AssetOwnership::Make<AudioClip>(std::string(), std::move(name), channels, frequency, std::move(data));
}

bool AudioClip::SetData(std::span<const float> data, std::int64_t offsetSamples) {
    // An offset equal to Samples() is accepted and writes nothing. It also keeps start within the
    // array, so the subtraction below cannot wrap. Input beyond the end of the clip is dropped,
    // and the result is still true.
    if (offsetSamples < 0 || offsetSamples > Samples()) return false;
    const std::size_t start = static_cast<std::size_t>(offsetSamples) * channels_;
    const std::size_t count = std::min(data.size(), data_.size() - start);
    std::copy_n(data.begin(), count, data_.begin() + static_cast<std::ptrdiff_t>(start));
    return true;
}

bool AudioClip::GetData(std::span<float> out, std::int64_t offsetSamples) const {
    // Unlike SetData, the end itself is refused, since there must be a sample to read first.
    if (offsetSamples < 0 || offsetSamples >= Samples() || data_.empty()) return false;
    std::size_t at = static_cast<std::size_t>(offsetSamples) * channels_;
    for (float& v : out) {
        v = data_[at];
        // With three stereo frames, offset 2 and room for four floats, the indices read are 4, 5,
        // 0, 1. An output longer than the clip repeats it as often as needed.
        if (++at == data_.size()) at = 0;
    }
    return true;
}

// Walks the RIFF chunks until it has a format and sample data, validates the format, then converts
// sample by sample. Unknown chunks are skipped.
std::unique_ptr<AudioClip> AudioClip::DecodeWav(std::string entryName, std::span<const std::uint8_t> bytes,
                                                std::string* error) {
    const auto fail = [&](const std::string& why) -> std::unique_ptr<AudioClip> {
        *error = "WAV '" + entryName + "': " + why;
        return nullptr;
    };
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return fail("not a RIFF WAVE file");
    std::uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    const std::uint8_t* samples = nullptr;
    std::size_t sampleBytes = 0;
    std::size_t at = 12;
    while (at + 8 <= n) {
        const std::uint8_t* chunk = p + at;
        const std::uint32_t size = U32(chunk + 4);
        const std::size_t body = at + 8;
        // The size in the chunk header is only a claim; this is what the file really holds after
        // the header, and reads are bounded by it.
        const std::size_t available = n - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || available < 16) return fail("the format chunk is too short");
            format = U16(p + body);
            channels = U16(p + body + 2);
            rate = U32(p + body + 4);
            blockAlign = U16(p + body + 12);
            bits = U16(p + body + 14);
            if (format == kFormatExtensible) {
                if (size < 40 || available < 40) return fail("the extensible format chunk is too short");
                format = U16(p + body + 24);  // first two bytes of the sub-format GUID
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            samples = p + body;
            sampleBytes = std::min<std::size_t>(size, available);  // a truncated file keeps what it has
            // Sample data found before the format chunk is remembered, and the walk goes on to
            // look for the format.
            if (haveFormat) break;
        }
        // Chunks are padded to an even length: a size of 5 advances 8 + 5 + 1 = 14 bytes. A step
        // past the end of the file ends the walk.
        const std::size_t advance = 8 + static_cast<std::size_t>(size) + (size & 1);
        if (advance > n - at) break;
        at += advance;
    }
    if (!haveFormat) return fail("no format chunk");
    if (samples == nullptr) return fail("no data chunk");
    if (channels < 1 || channels > kMaxChannels) return fail(std::to_string(channels) + " channels");
    if (rate < 1 || rate > 768000) return fail("sample rate " + std::to_string(rate));
    const bool isFloat = format == kFormatFloat && bits == 32;
    const bool isPcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!isFloat && !isPcm)
        return fail("unsupported encoding (format " + std::to_string(format) + ", " + std::to_string(bits) +
                    " bits); PCM or 32-bit float expected");
    const std::size_t width = bits / 8;
    // A block size of zero is tolerated. Otherwise it must be one tightly packed frame, such as 3
    // x 2 = 6 bytes for 24-bit stereo.
    if (blockAlign != 0 && blockAlign != width * channels) return fail("block size does not match the format");
    // The division drops a partial sample at the end; the constructor drops a partial frame.
    const std::size_t count = sampleBytes / width;
    if (static_cast<std::int64_t>(count) > kMaxSamples) return fail("too long to keep in memory");
    std::vector<float> data(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* s = samples + i * width;
        if (isFloat) {
            float f;
            // The sample may be unaligned, so it is copied rather than read through a float
            // pointer. Float values are kept as they are, without clamping.
            std::memcpy(&f, s, 4);
            data[i] = f;
        } else if (bits == 8) {
            // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255
            // gives about 0.992.
            data[i] = (static_cast<int>(s[0]) - 128) / 128.0f;
        } else if (bits == 16) {
            data[i] = static_cast<std::int16_t>(U16(s)) / 32768.0f;
        } else if (bits == 24) {
            // The three bytes fill the top of a 32-bit word, and the signed shift back down
            // extends the sign. FF FF FF becomes 0xFFFFFF00 and then -1; without this it would
            // read as 16777215.
            const std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(s[0]) << 8 |
                                                             static_cast<std::uint32_t>(s[1]) << 16 |
                                                             static_cast<std::uint32_t>(s[2]) << 24) >> 8;
            data[i] = static_cast<float>(v) / 8388608.0f;
        } else {
            // The division is done in double because a float cannot hold every 32-bit integer
            // exactly.
            data[i] = static_cast<float>(static_cast<std::int32_t>(U32(s)) / 2147483648.0);
        }
    }
    // The name is derived first, because entryName is moved from in the next statement.
    std::string name = BundleAsset::StemOf(entryName);
    return std::make_unique<AudioClip>(std::move(entryName), std::move(name), channels, static_cast<int>(rate),
                                       std::move(data));
}

// Decodes the whole stream in blocks. Once the decoder is open, each way out has to close it.
std::unique_ptr<AudioClip> AudioClip::DecodeOgg(std::string entryName, std::span<const std::uint8_t> bytes,
                                                std::string* error) {
    const auto fail = [&](const std::string& why) -> std::unique_ptr<AudioClip> {
        *error = "Ogg Vorbis '" + entryName + "': " + why;
        return nullptr;
    };
    // stb_vorbis takes the length as an int, so a larger size would be cut by the cast.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail("file too large");
    int code = 0;
    stb_vorbis* v = stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &code, nullptr);
    if (v == nullptr) return fail("not an Ogg Vorbis stream (decoder error " + std::to_string(code) + ")");
    const stb_vorbis_info info = stb_vorbis_get_info(v);
    const int channels = info.channels;
    if (channels < 1 || channels > kMaxChannels || info.sample_rate < 1 || info.sample_rate > 768000) {
        stb_vorbis_close(v);
        return fail("unsupported stream shape");
    }
    std::vector<float> data;
    // Room for 4096 frames. The decoder is given the capacity in floats but returns frames per
    // channel: in stereo it gets 8192, and a return of 4096 means 8192 floats to append.
    std::vector<float> chunk(4096 * static_cast<std::size_t>(channels));
    while (true) {
        const int frames = stb_vorbis_get_samples_float_interleaved(v, channels, chunk.data(), static_cast<int>(chunk.size()));
        if (frames <= 0) break;
        data.insert(data.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(frames) * channels);
        // The limit is tested after each block, so the array exceeds it by less than one block
        // before decoding stops.
        if (static_cast<std::int64_t>(data.size()) > kMaxSamples) {
            stb_vorbis_close(v);
            return fail("too long to keep in memory");
        }
    }
    const int rate = static_cast<int>(info.sample_rate);
    stb_vorbis_close(v);
    if (data.empty()) return fail("no audio in the stream");
    std::string name = BundleAsset::StemOf(entryName);
    return std::make_unique<AudioClip>(std::move(entryName), std::move(name), channels, rate, std::move(data));
}

}  // namespace velora
