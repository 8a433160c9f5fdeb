// Real asset files for tests: zip bundles written with libzip, PNG and JPEG images encoded with
// stb_image_write, WAV files built byte by byte, and the committed Ogg Vorbis fixture.
#pragma once

#include <stb/stb_image_write.h>
#include <unistd.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/AssetTypes.h"
#include "engine/Bundle.h"
#include "support/TempFolder.h"

namespace velora::test {

namespace fs = std::filesystem;

struct ZipFile {
    std::string name;
    std::string data;
};

inline void WriteBundle(const fs::path& path, const std::vector<ZipFile>& entries) {
    fs::create_directories(path.parent_path());
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr) << "zip_open " << err;
    for (const ZipFile& e : entries) {
        zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        ASSERT_GE(zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0) << zip_strerror(z);
    }
    ASSERT_EQ(zip_close(z), 0);
}

inline void WriteFile(const fs::path& path, const std::string& data) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

struct Rgba {
    std::uint8_t r, g, b, a;
};
// Pixel (x, y) of an image file, y = 0 the top row as the file stores it.
using PixelFn = std::function<Rgba(int x, int y)>;

inline std::vector<std::uint8_t> Rows(int w, int h, const PixelFn& pixel) {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba c = pixel(x, y);
            std::uint8_t* p = &rows[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    return rows;
}

inline void AppendTo(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

inline std::string Png(int w, int h, const PixelFn& pixel) {
    const std::vector<std::uint8_t> rows = Rows(w, h, pixel);
    std::string out;
    stbi_write_png_to_func(AppendTo, &out, w, h, 4, rows.data(), w * 4);
    return out;
}

inline std::string Jpg(int w, int h, const PixelFn& pixel, int quality = 95) {
    const std::vector<std::uint8_t> rows = Rows(w, h, pixel);
    std::string out;
    stbi_write_jpg_to_func(AppendTo, &out, w, h, 4, rows.data(), quality);
    return out;
}

// A 4x2 image: top row red, green, blue, white; bottom row transparent black, then greys.
inline Rgba Quad(int x, int y) {
    static const Rgba top[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    static const Rgba bottom[4] = {{0, 0, 0, 0}, {64, 64, 64, 255}, {128, 128, 128, 128}, {192, 192, 192, 255}};
    return y == 0 ? top[x] : bottom[x];
}

// Any size: a smooth gradient, opaque.
inline Rgba Gradient(int x, int y) {
    return {static_cast<std::uint8_t>(x * 30 % 256), static_cast<std::uint8_t>(y * 30 % 256), 100, 255};
}

inline void Le16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8 & 0xff);
}
inline void Le32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xff);
}

// A RIFF WAVE file around `samples` (already in the format's byte layout).
inline std::string Wav(unsigned format, unsigned bits, unsigned channels, std::uint32_t rate, const std::string& samples,
                       bool extensible = false) {
    std::string fmt;
    Le16(fmt, extensible ? 0xFFFE : format);
    Le16(fmt, channels);
    Le32(fmt, rate);
    Le32(fmt, rate * channels * bits / 8);
    Le16(fmt, channels * bits / 8);
    Le16(fmt, bits);
    if (extensible) {
        Le16(fmt, 22);
        Le16(fmt, bits);
        Le32(fmt, 0);
        Le16(fmt, format);  // sub-format GUID, first two bytes
        fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string body = "WAVE";
    body += "fmt ";
    Le32(body, static_cast<std::uint32_t>(fmt.size()));
    body += fmt;
    body += "LIST";  // a chunk readers must skip
    Le32(body, 4);
    body += "INFO";
    body += "data";
    Le32(body, static_cast<std::uint32_t>(samples.size()));
    body += samples;
    std::string file = "RIFF";
    Le32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

inline std::string Pcm16(const std::vector<int>& values) {
    std::string s;
    for (int v : values) Le16(s, static_cast<unsigned>(v) & 0xffff);
    return s;
}

// 0.2 s of 11025 Hz stereo: a 440 Hz tone on the left, 660 Hz on the right. Made once with oggenc
// from vorbis-tools (-q -1 -s 12345) from a generated WAV; the tests only read it.
inline std::string ToneOgg() {
    std::ifstream in(std::string(VELORA_SOURCE_DIR) + "/tests/fixtures/tone_stereo_11025.ogg", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bundles keep typed-asset registrations for the whole process; tests that make them take them back so
// that other tests in the same binary see plain text assets again.
inline void UnregisterEngineAssetTypesForTests() {
    for (const AssetType& t : AssetTypes::All()) Bundle::RegisterAssetType(t.extension, {});
}

inline std::vector<std::uint8_t> AsBytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace velora::test
