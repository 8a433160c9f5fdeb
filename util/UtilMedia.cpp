#include "util/Util.h"

#include <vector>

#include "engine/AssetRef.h"
#include "engine/AudioClip.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"

namespace velora {

namespace {

// Any location is fine, but not one that climbs out through "..".
bool Acceptable(const char* op, const std::string& url) {
    std::size_t start = 0;
    bool ok = url.find('\0') == std::string::npos;
    while (ok && start <= url.size()) {
        std::size_t end = url.find('/', start);
        if (end == std::string::npos) end = url.size();
        if (url.compare(start, end - start, "..") == 0 && end - start == 2) ok = false;
        start = end + 1;
    }
    if (!ok) Log::Warning(std::string(op) + ": refused path \"" + url + "\": \"..\" in the path");
    return ok;
}

std::string StemOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = file.rfind('.');
    if (dot != std::string::npos && dot > 0) file.resize(dot);
    return file;
}

}  // namespace

std::shared_ptr<AudioClip> Util::GetAudioByPath(const std::string& url) {
    if (!Acceptable("Util.GetAudioByPath", url)) return nullptr;
    std::optional<Bytes> bytes = Util::GetFileBytes(url);
    if (!bytes) return nullptr;
    const std::size_t count = bytes->size() / 2;
    if (count == 0) {
        Log::Warning("Util.GetAudioByPath: " + url + " holds no 16-bit sample");
        return nullptr;
    }
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<std::int16_t>((*bytes)[2 * i] | (*bytes)[2 * i + 1] << 8);
        samples[i] = static_cast<float>(v) / 32767.0f;
    }
    std::shared_ptr<AudioClip> clip = AudioClip::Create(url, static_cast<std::int64_t>(count), 1, 44100);
    if (clip) clip->SetData(samples);
    return clip;
}

std::shared_ptr<Texture> Util::GetTexByPath(const std::string& url) {
    if (!Acceptable("Util.GetTexByPath", url)) return nullptr;
    std::optional<Bytes> bytes = Util::GetFileBytes(url);
    if (!bytes) return nullptr;
    auto texture = AssetOwnership::Make<Texture>(2, 2, TextureFormat::RGBA32, false);
    std::string error;
    if (!texture->LoadImage(*bytes, false, &error)) {
        Log::Error("Util.GetTexByPath: " + url + ": " + error);
        return nullptr;
    }
    texture->SetName(StemOf(url));
    return texture;
}

std::shared_ptr<Sprite> Util::GetSpriteByPath(const std::string& url) {
    std::shared_ptr<Texture> texture = GetTexByPath(url);
    if (!texture) return nullptr;
    const Rect whole{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
    return Sprite::Create(AssetRef<Texture>(texture), whole, {0, 0});
}

}  // namespace velora
