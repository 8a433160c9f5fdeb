// General helpers shared by the scripts and the host: safe file reading, hashing, time and countdown
// texts, byte-order swaps, strings indexed the way scripts count them (UTF-16 code units), network
// state and a few development checks. Every operation is static and keeps no state of its own.
// Operations not documented as catching failures let errors propagate (to the scripts as Lua errors).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/SceneObject.h"
#include "engine/Template.h"
#include "engine/Value.h"
#include "util/DateTime.h"
#include "util/TextEncoding.h"

namespace velora {

class AudioClip;
class Sprite;
class Texture;

using SODictionary = std::map<std::string, Value>;

class Util {
public:
    static constexpr DateTime DateTime1970{0, DateTimeKind::Utc};

    // --- Files and hashing ---
    // The safe reader: nothing for an empty path or a missing file (silently); makes the file readable
    // and writable for its owner when it is not, then returns the whole content. Any other failure is
    // logged as "SafeReadAllBytes failed! path = <path> with err = <reason>" and gives nothing.
    static std::optional<Bytes> GetFileBytes(const std::string& inFile);
    // Throws std::runtime_error naming the path and the reason.
    static std::string GetFileText(const std::string& path);
    static std::string md5(std::string_view source);
    // Throws std::runtime_error("md5file() fail, error:<reason>").
    static std::string md5file(const std::string& file);
    // Names (without extension) of every "*.lua" file below `path`, each followed by `separate`, with
    // the last character of the whole text removed. Listing order: a folder's files sorted by name,
    // then its subfolders, sorted by name, depth first. A missing folder throws.
    static std::string GetFileNamesInFolder(const std::string& path, std::string_view separate);

    // --- Paths ---
    static std::string Uid(std::string_view uid);
    static std::string AppContentPath();

    // --- Time and countdowns (zone and clock: TimeSource) ---
    static std::int64_t GetTime();
    static std::int64_t GetTimeStamp(const DateTime& nowTime);
    static DateTime GetGMT5DateTimeFormat(std::int64_t timestamp);
    static int GetDay(int year, int month);
    static std::string GetCDTimeSeconds(std::int64_t s);
    static std::string GetCDTime(const DateTime& observeTime);
    static std::int32_t GetEnvironmentTickCount();

    // --- Numbers, versions and network ---
    // Throws std::out_of_range when version2 has fewer parts than version1, std::invalid_argument
    // when a part is not a 32-bit integer.
    static int CompareVersion(std::string_view version1, std::string_view version2);
    static int GetNetworkStatus();  // 0 none, 1 Wi-Fi or local network, 2 mobile data
    static bool NetAvailable();
    static bool IsWifi();

    static std::uint16_t SwapUInt16(std::uint16_t v) { return __builtin_bswap16(v); }
    static std::int16_t SwapInt16(std::int16_t v) {
        return static_cast<std::int16_t>(__builtin_bswap16(static_cast<std::uint16_t>(v)));
    }
    static std::int32_t SwapInt32(std::int32_t v) {
        return static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(v)));
    }
    static std::uint32_t SwapUInt32(std::uint32_t v) { return __builtin_bswap32(v); }
    static std::int64_t SwapInt64(std::int64_t v) {
        return static_cast<std::int64_t>(__builtin_bswap64(static_cast<std::uint64_t>(v)));
    }
    static std::uint64_t SwapUInt64(std::uint64_t v) { return __builtin_bswap64(v); }

    // Numbers convert directly (fractions round half to even), text is parsed, booleans give 0/1 and
    // nil 0. Out of range or unparsable: std::out_of_range / std::invalid_argument.
    static std::int32_t Int(const Value& value);
    static std::int64_t Long(const Value& value);
    // Rounded to 2 decimals, half to even (0.125 -> 0.12, 0.375 -> 0.38).
    static float Float(const Value& value);
    // Integers: max excluded (min when max <= min). Floats: max included.
    static int Random(int min, int max);
    static float Random(float min, float max);

    static void Log(std::string_view str);
    static void LogWarning(std::string_view str);
    static void LogError(std::string_view str);

    // --- Strings (indices and lengths in UTF-16 code units) ---
    // Unknown encoding names throw std::invalid_argument.
    static Bytes StringToBytes(std::string_view str, std::string_view encname);
    static std::string BytesToString(std::span<const std::uint8_t> b, std::string_view encname);
    // `endIndex` is a length. Out-of-range arguments throw std::out_of_range.
    static std::string SubString(std::string_view text, int startIndex, int endIndex);
    static int GetStringLength(std::string_view text);
    // An empty `oldStr` throws std::invalid_argument.
    static std::string ReplaceString(std::string_view text, std::string_view oldStr, std::string_view newStr);
    // Replaces only occurrences lying wholly within the `count` code units from `startIndex`.
    static std::string ReplaceStringBuilder(std::string_view text, std::string_view oldStr, std::string_view newStr,
                                            int startIndex, int count);
    // Composite formatting: "{index[,alignment][:format]}", "{{" and "}}" for braces. Formats for
    // numbers: D[n], X[n]/x[n], F[n], N[n]. A malformed item throws std::invalid_argument, an index
    // past the arguments std::out_of_range.
    static std::string StringFormat(std::string_view s, std::span<const Value> args);
    // Calls actionFun(actioParams); if it throws, errFun gets the error text instead.
    static void TryFunctionCatch(const std::function<void(const ValueList&)>& actionFun,
                                 const std::function<void(const std::string&)>& errFun,
                                 const ValueList& actioParams);
    static SODictionary GetSODictionary() { return {}; }

    // --- Diagnostics and development checks ---
    // Writes `error` as a warning on phones, as an error elsewhere; the exception's text (if any)
    // goes into the entry's stack-trace field. Never throws. `skip` is accepted for the scripts'
    // signature; there are no native frames worth skipping.
    static void ThrowLuaException(std::string_view error, const std::exception* exception = nullptr, int skip = 1);
    static int CheckRuntimeFile();
    static bool CheckEnvironment() { return true; }
    static bool FirstUnZipSuc();

    // --- Scene objects (UtilScene.cpp); a missing object gives nothing, never an error ---
    static SceneObject* Child(const SceneObject* go, std::string_view subnode);
    static SceneObject* Peer(const SceneObject* go, std::string_view subnode);
    // The component of the type on the descendant at `subnode` ("" is the object itself).
    static Component* Get(const SceneObject* go, std::string_view subnode, std::string_view typeName);
    template <class T>
    static T* Get(const SceneObject* go, std::string_view subnode) {
        SceneObject* target = Child(go, subnode);
        return target ? target->GetComponent<T>() : nullptr;
    }
    // Destroys every component of the type on the object, then adds a fresh one.
    static Component* Add(SceneObject* go, std::string_view typeName);
    template <class T>
    static T* Add(SceneObject* go) {
        if (!go) return nullptr;
        for (T* old : go->GetComponents<T>()) Object::DestroyImmediate(old);
        return go->AddComponent<T>();
    }
    static void ClearChild(SceneObject* go);                           // last child first
    static void DeleteObjsChildren(SceneObject* node, double seconds);  // after the delay (scaled time)
    static SceneObject* InstantiateObject(const SceneObject* original);
    static SceneObject* InstantiateObject(const Template& source);
    static int FindMaterial(std::span<const std::string> materialNames, std::string_view materialName);

    // --- Media from files (UtilMedia.cpp); main loop only, the results are loose assets ---
    // The file's bytes as consecutive 16-bit little-endian signed samples, each divided by 32767, in a
    // one-channel 44100 Hz clip named after the path (a trailing odd byte is ignored). Nothing for a
    // missing file, or one without a whole sample (logged).
    static std::shared_ptr<AudioClip> GetAudioByPath(const std::string& url);
    // The PNG or JPEG image of the file; nothing when it is missing, or (logged) not an image.
    static std::shared_ptr<Texture> GetTexByPath(const std::string& url);
    // A sprite over the whole image, pivot at the lower-left corner (0, 0).
    static std::shared_ptr<Sprite> GetSpriteByPath(const std::string& url);
};

}  // namespace velora
