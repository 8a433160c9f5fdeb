// Lua exposure of Util and GameHelpUtil, every operation under its own name.
//
// Date-times cross as `DateTime` userdata values: DateTime(year, month, day [, hour, minute, second,
// millisecond, kind]), DateTime.Now(), DateTime.UtcNow(); read-only year..millisecond and kind
// (a DateTimeKind integer). Comparisons and == look at the wall-clock reading only, as the time helpers
// do. Byte arrays are Lua strings. The scene helpers take a scene object or any of its components
// (a transform, say) wherever they name "object or transform".
#include "util/util_lua.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/SceneObject.h"
#include "lua/bind/LuaBind.h"
#include "util/DateTime.h"
#include "util/GameHelpUtil.h"
#include "util/TextureUtility.h"
#include "util/Util.h"

namespace velora {

namespace {

const SceneObject* OwnerOf(const Component* c) { return c ? c->OwnerPtr() : nullptr; }
SceneObject* OwnerOf(Component* c) { return c ? c->OwnerPtr() : nullptr; }

// Lua integers are signed 64-bit: the unsigned 64-bit swap keeps the bit pattern rather than going
// through a float that would lose the low bits.
std::int64_t SwapUInt64Bits(std::int64_t v) {
    std::uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    u = Util::SwapUInt64(u);
    std::int64_t out = 0;
    std::memcpy(&out, &u, sizeof out);
    return out;
}

// Util.StringFormat(s, a, b, ...) or Util.StringFormat(s, {a, b, ...}).
std::string StringFormatFromLua(lua_State* L, std::string_view s) {
    const int top = lua_gettop(L);
    if (top == 2 && lua_type(L, 2) == LUA_TTABLE && ToHostBox(L, 2) == nullptr) {
        const ValueList args = LuaGet<ValueList>(L, 2);
        return Util::StringFormat(s, args);
    }
    ValueList args;
    args.reserve(top > 1 ? top - 1 : 0);
    for (int i = 2; i <= top; ++i) args.push_back(ToValue(L, i));
    return Util::StringFormat(s, args);
}

void RegisterDateTime(lua_State* L) {
    RegisterEnum<DateTimeKind>(
        L, "DateTimeKind",
        {{"Unspecified", DateTimeKind::Unspecified}, {"Utc", DateTimeKind::Utc}, {"Local", DateTimeKind::Local}});

    ClassBuilder<DateTime>(L, "DateTime")
        .Factory([](int year, int month, int day, std::optional<int> hour, std::optional<int> minute,
                    std::optional<int> second, std::optional<int> millisecond, std::optional<DateTimeKind> kind) {
            return DateTime::FromCivil(year, month, day, hour.value_or(0), minute.value_or(0), second.value_or(0),
                                       millisecond.value_or(0), kind.value_or(DateTimeKind::Unspecified));
        })
        .Static("Now", &TimeSource::Now)
        .Static("UtcNow", &TimeSource::UtcNow)
        .Property("year", &DateTime::Year)
        .Property("month", &DateTime::Month)
        .Property("day", &DateTime::Day)
        .Property("hour", &DateTime::Hour)
        .Property("minute", &DateTime::Minute)
        .Property("second", &DateTime::Second)
        .Property("millisecond", &DateTime::Millisecond)
        .Property("kind", [](const DateTime& t) { return t.kind; })
        .Method("AddMilliseconds", &DateTime::AddMilliseconds)
        .Method("AddMicroseconds", &DateTime::AddMicroseconds)
        .Method("ToLocalTime", [](const DateTime& t) { return ToLocalTime(t, *TimeSource::Zone()); })
        .Method("ToUniversalTime", [](const DateTime& t) { return ToUniversalTime(t, *TimeSource::Zone()); })
        .Method("ToString", &DateTime::ToString)
        .MetaMethod("__tostring", &DateTime::ToString)
        .MetaMethod("__eq", [](const DateTime& a, const DateTime& b) { return a.micros == b.micros; })
        .MetaMethod("__lt", [](const DateTime& a, const DateTime& b) { return a.micros < b.micros; })
        .MetaMethod("__le", [](const DateTime& a, const DateTime& b) { return a.micros <= b.micros; });
}

void RegisterUtil(lua_State* L) {
    ClassBuilder<Util>(L, "Util")
        .StaticProperty("DateTime1970", [] { return Util::DateTime1970; })
        // Files and hashing
        .Static("GetFileBytes", &Util::GetFileBytes)
        .Static("GetFileText", &Util::GetFileText)
        .Static("md5", &Util::md5)
        .Static("md5file", &Util::md5file)
        .Static("GetFileNamesInFolder", &Util::GetFileNamesInFolder)
        // Paths
        .Static("Uid", &Util::Uid)
        .Static("AppContentPath", &Util::AppContentPath)
        // Time and countdowns
        .Static("GetTime", &Util::GetTime)
        .Static("GetTimeStamp", &Util::GetTimeStamp)
        .Static("GetGMT5DateTimeFormat", &Util::GetGMT5DateTimeFormat)
        .Static("GetDay", &Util::GetDay)
        .Static("GetCDTimeSeconds", &Util::GetCDTimeSeconds)
        .Static("GetCDTime", &Util::GetCDTime)
        .Static("GetEnvironmentTickCount", &Util::GetEnvironmentTickCount)
        // Numbers, versions and network
        .Static("CompareVersion", &Util::CompareVersion)
        .Static("GetNetworkStatus", &Util::GetNetworkStatus)
        .Static("NetAvailable", &Util::NetAvailable)
        .Static("IsWifi", &Util::IsWifi)
        .Static("SwapUInt16", &Util::SwapUInt16)
        .Static("SwapInt16", &Util::SwapInt16)
        .Static("SwapInt32", &Util::SwapInt32)
        .Static("SwapUInt32", &Util::SwapUInt32)
        .Static("SwapInt64", &Util::SwapInt64)
        .Static("SwapUInt64", &SwapUInt64Bits)
        .Static("Int", &Util::Int)
        .Static("Long", &Util::Long)
        .Static("Float", &Util::Float)
        // Integers: max excluded; numbers with a fraction pick the float form, max included.
        .Static("Random", Overload<int(int, int)>(&Util::Random), Overload<float(float, float)>(&Util::Random))
        .Static("Log", &Util::Log)
        .Static("LogWarning", &Util::LogWarning)
        .Static("LogError", &Util::LogError)
        // Strings
        .Static("StringToBytes", &Util::StringToBytes)
        .Static("BytesToString", &Util::BytesToString)
        .Static("SubString", &Util::SubString)
        .Static("GetStringLength", &Util::GetStringLength)
        .Static("ReplaceString", &Util::ReplaceString)
        .Static("ReplaceStringBuilder", &Util::ReplaceStringBuilder)
        .Static("StringFormat", &StringFormatFromLua)
        // actionFun gets the elements of actioParams as its arguments; errFun the error message.
        .Static("TryFunctionCatch",
                [](LuaFunction actionFun, std::function<void(const std::string&)> errFun, const ValueList& actioParams) {
                    if (actionFun.IsEmpty()) throw LuaArgError(1, "function expected, got nil");
                    Util::TryFunctionCatch(
                        [&actionFun](const ValueList& params) {
                            try {
                                actionFun.CallValues(params);
                            } catch (const LuaError& e) {
                                throw std::runtime_error(e.Message());
                            }
                        },
                        errFun, actioParams);
                })
        .Static("GetSODictionary", &Util::GetSODictionary)
        // Diagnostics and development checks
        .Static("ThrowLuaException",
                [](std::string_view error, std::optional<std::string> exception, std::optional<int> skip) {
                    if (exception) {
                        const std::runtime_error cause(*exception);
                        Util::ThrowLuaException(error, &cause, skip.value_or(1));
                    } else {
                        Util::ThrowLuaException(error, nullptr, skip.value_or(1));
                    }
                })
        .Static("CheckRuntimeFile", &Util::CheckRuntimeFile)
        .Static("CheckEnvironment", &Util::CheckEnvironment)
        .Static("FirstUnZipSuc", &Util::FirstUnZipSuc)
        // Scene objects: an object or one of its components; nil gives nil.
        .Static("Child", &Util::Child,
                [](const Component* c, std::string_view subnode) { return Util::Child(OwnerOf(c), subnode); })
        .Static("Peer", &Util::Peer,
                [](const Component* c, std::string_view subnode) { return Util::Peer(OwnerOf(c), subnode); })
        .Static("Get", Overload<Component*(const SceneObject*, std::string_view, std::string_view)>(&Util::Get),
                [](const Component* c, std::string_view subnode, std::string_view typeName) {
                    return Util::Get(OwnerOf(c), subnode, typeName);
                })
        .Static("Add", Overload<Component*(SceneObject*, std::string_view)>(&Util::Add),
                [](Component* c, std::string_view typeName) { return Util::Add(OwnerOf(c), typeName); })
        .Static("ClearChild", &Util::ClearChild, [](Component* c) { Util::ClearChild(OwnerOf(c)); })
        .Static("DeleteObjsChildren", &Util::DeleteObjsChildren,
                [](Component* c, double seconds) { Util::DeleteObjsChildren(OwnerOf(c), seconds); })
        .Static("InstantiateObject", Overload<SceneObject*(const SceneObject*)>(&Util::InstantiateObject))
        .Static("FindMaterial", [](const std::vector<std::string>& materialNames, std::string_view materialName) {
            return Util::FindMaterial(materialNames, materialName);
        });
}

void RegisterGameHelpUtil(lua_State* L) {
    ClassBuilder<GameHelpUtil>(L, "GameHelpUtil")
        .Static("GetAllExtFile",
                [](const std::string& folder, const std::vector<std::string>& extensions) {
                    return GameHelpUtil::GetAllExtFile(folder, extensions);
                })
        .Static("LoadSomeModule", &GameHelpUtil::LoadSomeModule)
        .Static("BackToLobby", &GameHelpUtil::BackToLobby)
        .Static("GetMD5HashFromFile", &GameHelpUtil::GetMD5HashFromFile)
        .Static("GetMD5HashFromString", &GameHelpUtil::GetMD5HashFromString)
        .Static("BundleBytes2String", &GameHelpUtil::BundleBytes2String)
        // A missing path or text is not an error here: nothing, and the input unchanged.
        .Static("Path2BundleName",
                [](std::optional<std::string> path) -> std::optional<std::string> {
                    if (!path) return std::nullopt;
                    return GameHelpUtil::Path2BundleName(*path);
                })
        .Static("IsWebUrl", &GameHelpUtil::IsWebUrl)
        .Static("ConvertWWWUrl", &GameHelpUtil::ConvertWWWUrl)
        .Static("RemoveCloneStr",
                [](std::optional<std::string> s) -> std::optional<std::string> {
                    if (!s) return std::nullopt;
                    return GameHelpUtil::RemoveCloneStr(*s);
                })
        .Static("GetRandom", &GameHelpUtil::GetRandom)
        .Static("GetRandom2", &GameHelpUtil::GetRandom2)
        .Static("ConvertHex", &GameHelpUtil::ConvertHex)
        .Static("SetParent", &GameHelpUtil::SetParent);
}


// Textures cross as host objects; new ones are loose assets owned by Lua while it holds them. The
// screenshot tasks cannot be awaited from Lua, so both forms start on the task host and hand back the
// task's handle (IsRunning tells when the file is written).
void RegisterTextureUtility(lua_State* L) {
    using TU = TextureUtility;
    ClassBuilder<TU::ThreadData>(L, "ThreadData")
        .Factory([](std::optional<int> start, std::optional<int> end) {
            return TU::ThreadData{start.value_or(0), end.value_or(0)};
        })
        .Field("start", &TU::ThreadData::start)
        .Field("end", &TU::ThreadData::end);
    ClassBuilder<TaskHandle>(L, "TaskHandle")
        .Method("IsRunning", &TaskHandle::IsRunning)
        .Method("Stop", &TaskHandle::Stop);
    ClassBuilder<TU>(L, "TextureUtility")
        .Static("ScalePoint", [](Texture& t, int w, int h) { TU::ScalePoint(t, w, h); })
        .Static("ScaleBilinear", [](Texture& t, int w, int h) { TU::ScaleBilinear(t, w, h); })
        .Static("PointScale", &TU::PointScale)
        .Static("BilinearScale", &TU::BilinearScale)
        .Static("LoadTexture", &TU::LoadTexture)
        .Static("TexLoadImage", [](const Texture& t, ByteView b, TextureFormat f) { return TU::TexLoadImage(t, b, f); })
        .Static("TexRawLoadImage", [](const Texture& t, ByteView b, TextureFormat f, bool readable) {
            return TU::TexRawLoadImage(t, b, f, readable);
        })
        .Static("TexByteLoadImage", [](const Texture& t, ByteView b, TextureFormat f, bool readable) {
            return TU::TexByteLoadImage(t, b, f, readable);
        })
        .Static("CopyCompress", &TU::CopyCompress)
        .Static("Copy", &TU::Copy)
        .Static("SetSepia", &TU::SetSepia)
        .Static("SetGrayscale", &TU::SetGrayscale)
        .Static("SetPixelate", &TU::SetPixelate)
        .Static("SetNegative", &TU::SetNegative)
        .Static("SetFoggy", &TU::SetFoggy)
        .Static("SetSoft", &TU::SetSoft)
        .Static("SetSharp", &TU::SetSharp)
        .Static("SetRelief", &TU::SetRelief)
        .Static("SaveScreenShot", [](std::string path, Vec2 size) { return TU::SaveScreenShotAsync(std::move(path), size); },
                [](std::string path, Rect rect, Vec2 size) { return TU::SaveScreenShotAsync(std::move(path), rect, size); })
        .Static("SaveScreenShotAsync",
                [](std::string path, Vec2 size) { return TU::SaveScreenShotAsync(std::move(path), size); },
                [](std::string path, Rect rect, Vec2 size) { return TU::SaveScreenShotAsync(std::move(path), rect, size); });
}

}  // namespace

void RegisterUtilLua(lua_State* L) {
    RegisterDateTime(L);
    RegisterUtil(L);
    RegisterGameHelpUtil(L);
    RegisterTextureUtility(L);
}

}  // namespace velora
