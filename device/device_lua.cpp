// Lua exposure of the device bridge.
//
// NativeBridge is the engine's, but only the device bridge talks to it, so its script face lives
// here. Scripts drive the substitute the way a test double is driven: answers in, calls out, and
// callback messages sent to a named scene object for the next frame.
#include "device/device_lua.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "device/DeviceInteract.h"
#include "device/DeviceUtil.h"
#include "device/DllOpenFileDialog.h"
#include "device/WinPictureChooser.h"
#include "engine/NativeBridge.h"
#include "lua/bind/LuaBind.h"
#include "util/TextEncoding.h"
#include "util/Util.h"

namespace velora {

namespace {

void RegisterFacade(lua_State* L) {
    ClassBuilder<DeviceUtil>(L, "DeviceUtil")
        .StaticProperty("Instance", [] { return &DeviceUtil::Instance(); })
        .Method("RegisterDelegate",
                [](DeviceUtil& d, DeviceInteract::SDK_Delegate handler) {
                    if (!handler) throw LuaArgError(2, "function expected, got nil");
                    d.RegisterDelegate(std::move(handler));
                })
        .Method("SDKGetPlatformType", &DeviceUtil::SDKGetPlatformType)
        .Method("SDKGetVersionName", &DeviceUtil::SDKGetVersionName)
        .Method("SDKInit", &DeviceUtil::SDKInit)
        .Method("SDKLogin", &DeviceUtil::SDKLogin)
        .Method("SDKLogout", &DeviceUtil::SDKLogout)
        .Method("SDKEnterGame", &DeviceUtil::SDKEnterGame)
        .Method("SDKCreateRole", &DeviceUtil::SDKCreateRole)
        .Method("SDKSwitchAccount", &DeviceUtil::SDKSwitchAccount)
        .Method("SDKExitGame", &DeviceUtil::SDKExitGame)
        .Method("SDKLevelUp", &DeviceUtil::SDKLevelUp)
        .Method("SDKCustomFunction", &DeviceUtil::SDKCustomFunction)
        .Method("SDKCopyToClipboard", &DeviceUtil::SDKCopyToClipboard)
        .Method("SDKGetMacAddress", &DeviceUtil::SDKGetMacAddress)
        .Method("SDKReadConfig", &DeviceUtil::SDKReadConfig)
        .Method("SDKGetBoardHeight", &DeviceUtil::SDKGetBoardHeight)
        .Method("SDKGetBoardActive", &DeviceUtil::SDKGetBoardActive)
        .Method("SDKAFSignUp", &DeviceUtil::SDKAFSignUp)
        .Method("SDKFSignUp", &DeviceUtil::SDKFSignUp)
        .Method("SDKGameRecord", &DeviceUtil::SDKGameRecord)
        .Method("SDKAndroidSymLow", &DeviceUtil::SDKAndroidSymLow)
        .Method("SDKGetNotch", &DeviceUtil::SDKGetNotch)
        .Method("SDKShareText", &DeviceUtil::SDKShareText)
        .Method("GetAvailMemory", &DeviceUtil::GetAvailMemory)
        .Method("GetTotalMemory", &DeviceUtil::GetTotalMemory)
        .Method("GetCPUABI", &DeviceUtil::GetCPUABI)
        .Method("GetStartUpNoticeInfo", &DeviceUtil::GetStartUpNoticeInfo)
        .Method("isNotificationEnable", &DeviceUtil::isNotificationEnable)
        .Method("CloseSplashView", &DeviceUtil::CloseSplashView)
        .Method("isGoogleApiEnable", &DeviceUtil::isGoogleApiEnable)
        .Method("GetFreeDiskSpace", &DeviceUtil::GetFreeDiskSpace)
        .Method("TextureCut", &DeviceUtil::TextureCut)
        .Method("ShortVibrate", &DeviceUtil::ShortVibrate)
        .Method("SetAPPIcon", &DeviceUtil::SetAPPIcon)
        .Method("GetOSVersion", &DeviceUtil::GetOSVersion);
}

void RegisterReceiver(lua_State* L) {
    const std::initializer_list<std::pair<std::string_view, SdkType>> codes{
        {"switchAccountSuccess", SdkType::switchAccountSuccess},
        {"bindAccountSuccess", SdkType::bindAccountSuccess},
        {"loginSuccess", SdkType::loginSuccess},
        {"loginFail", SdkType::loginFail},
        {"logoutSuccess", SdkType::logoutSuccess},
        {"switchSuccess", SdkType::switchSuccess},
        {"custonFunction", SdkType::custonFunction}};
    RegisterEnum<SdkType>(L, "SdkType", codes);
    // The name the account scripts know the codes by.
    RegisterEnum<SdkType>(L, "SDKCallBackType", codes);

    ClassBuilder<DeviceInteract>(L, "DeviceInteract")
        .Base<Component>()
        .StaticProperty("Instance", [] { return DeviceInteract::Instance(); })
        .Field("sdk_delegate", &DeviceInteract::sdk_delegate)
        .Method("RegisterDelegate", &DeviceInteract::RegisterDelegate)
        .Method("RunInMainThread",
                [](DeviceInteract& d, std::function<void()> action) {
                    if (!action) throw LuaArgError(2, "function expected, got nil");
                    d.RunInMainThread(std::move(action));
                })
        .Property("queueCount", &DeviceInteract::QueuedActionCount)
        .Method("SwitchAccountSuccess", &DeviceInteract::SwitchAccountSuccess)
        .Method("BindAccountSuccess", &DeviceInteract::BindAccountSuccess)
        .Method("LoginSuccess", &DeviceInteract::LoginSuccess)
        .Method("LoginFail", &DeviceInteract::LoginFail)
        .Method("LogoutSuccess", &DeviceInteract::LogoutSuccess)
        .Method("SwitchSuccess", &DeviceInteract::SwitchSuccess)
        .Method("CustomFunction", &DeviceInteract::CustomFunction)
        .Method("LowMem", &DeviceInteract::LowMem)
        .Method("EnginePause", &DeviceInteract::EnginePause)
        .Method("EngineResume", &DeviceInteract::EngineResume)
        .Method("Notice_Call", &DeviceInteract::Notice_Call)
        .Method("TextureCutSucc", &DeviceInteract::TextureCutSucc);
}

void RegisterDialogs(lua_State* L) {
    ClassBuilder<OpenDialogFile>(L, "OpenDialogFile")
        .Constructor<>()
        .Constant("NativeSize", OpenDialogFile::NativeSize)
        .Field("structSize", &OpenDialogFile::structSize)
        .Field("dlgOwner", &OpenDialogFile::dlgOwner)
        .Field("instance", &OpenDialogFile::instance)
        .Field("filter", &OpenDialogFile::filter)
        .Field("customFilter", &OpenDialogFile::customFilter)
        .Field("maxCustFilter", &OpenDialogFile::maxCustFilter)
        .Field("filterIndex", &OpenDialogFile::filterIndex)
        .Field("file", &OpenDialogFile::file)
        .Field("maxFile", &OpenDialogFile::maxFile)
        .Field("fileTitle", &OpenDialogFile::fileTitle)
        .Field("maxFileTitle", &OpenDialogFile::maxFileTitle)
        .Field("initialDir", &OpenDialogFile::initialDir)
        .Field("title", &OpenDialogFile::title)
        .Field("flags", &OpenDialogFile::flags)
        .Field("fileOffset", &OpenDialogFile::fileOffset)
        .Field("fileExtension", &OpenDialogFile::fileExtension)
        .Field("defExt", &OpenDialogFile::defExt)
        .Field("custData", &OpenDialogFile::custData)
        .Field("hook", &OpenDialogFile::hook)
        .Field("templateName", &OpenDialogFile::templateName)
        .Field("reservedPtr", &OpenDialogFile::reservedPtr)
        .Field("reservedInt", &OpenDialogFile::reservedInt)
        .Field("flagsEx", &OpenDialogFile::flagsEx);

    ClassBuilder<OpenDialogDir>(L, "OpenDialogDir")
        .Constructor<>()
        .Field("hwndOwner", &OpenDialogDir::hwndOwner)
        .Field("pidlRoot", &OpenDialogDir::pidlRoot)
        .Field("pszDisplayName", &OpenDialogDir::pszDisplayName)
        .Field("lpszTitle", &OpenDialogDir::lpszTitle)
        .Field("ulFlags", &OpenDialogDir::ulFlags)
        .Field("lpfn", &OpenDialogDir::lpfn)
        .Field("lParam", &OpenDialogDir::lParam)
        .Field("iImage", &OpenDialogDir::iImage);

    ClassBuilder<DllOpenFileDialog>(L, "DllOpenFileDialog")
        .Static("GetOpenFileName", [](OpenDialogFile& ofn) { return DllOpenFileDialog::GetOpenFileName(ofn); })
        .Static("GetSaveFileName", [](OpenDialogFile& ofn) { return DllOpenFileDialog::GetSaveFileName(ofn); })
        .Static("SHBrowseForFolder", [](OpenDialogDir& ofn) { return DllOpenFileDialog::SHBrowseForFolder(ofn); })
        // Lua has no out-parameters: the path comes back as a second result (nil when false).
        .Static("SHGetPathFromIDList", [](std::intptr_t pidl) {
            std::string path;
            const bool ok = DllOpenFileDialog::SHGetPathFromIDList(pidl, path);
            return std::tuple<bool, std::optional<std::string>>(ok, ok ? std::optional(path) : std::nullopt);
        });

    // The desktop picture chooser joins the scripts' Util table (the utilities are registered first).
    ClassBuilder<Util>(L, "Util").Static("ReadWinTexture", [](WebRequestManager::TextureResult callback) {
        WinPictureChooser::ReadWinTexture(std::move(callback));
    });
}

// --- the native layer's substitute -------------------------------------------------------------

std::string CheckedText(std::string_view s, int arg, const char* what) {
    if (TextEncoding::SanitizeUtf8(s) != s) {
        throw LuaArgError(arg, std::string(what) + " must be UTF-8 text (native strings hold text)");
    }
    return std::string(s);
}

// nil, a boolean, an integer, a number or a string (the answer itself).
void ReadAnswerValue(lua_State* L, int idx, NativeAnswer& out, int arg) {
    switch (lua_type(L, idx)) {
        case LUA_TNIL:
        case LUA_TNONE: out.value = std::monostate{}; return;
        case LUA_TBOOLEAN: out.value = lua_toboolean(L, idx) != 0; return;
        case LUA_TNUMBER:
            if (lua_isinteger(L, idx)) out.value = static_cast<std::int64_t>(lua_tointeger(L, idx));
            else out.value = static_cast<double>(lua_tonumber(L, idx));
            return;
        case LUA_TSTRING: {
            std::size_t n = 0;
            const char* s = lua_tolstring(L, idx, &n);
            out.value = CheckedText({s, n}, arg, "a string answer");
            return;
        }
        default:
            throw LuaArgError(arg, std::string("an answer is nil, a boolean, a number, a string or a table, got ") +
                                       luaL_typename(L, idx));
    }
}

std::string StringField(lua_State* L, int table, int i, int arg) {
    lua_rawgeti(L, table, i);
    std::size_t n = 0;
    const char* s = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &n) : nullptr;
    std::string out = s != nullptr ? std::string(s, n) : std::string();
    const bool ok = s != nullptr;
    lua_pop(L, 1);
    if (!ok) throw LuaArgError(arg, "each 'send' entry is {object, message, text} (three strings)");
    return out;
}

// SetAnswer(method, value) or SetAnswer(method, {answer = v, object = name, send = {{o, m, t}...},
// raise = text}).
void SetAnswer(lua_State* L) {
    const std::string method(LuaGet<std::string_view>(L, 1));
    NativeAnswer answer;
    if (lua_type(L, 2) != LUA_TTABLE) {
        ReadAnswerValue(L, 2, answer, 2);
        NativeBridge::SetAnswer(method, std::move(answer));
        return;
    }
    LuaStackGuard guard(L);
    LuaCheckStack(L, 4);
    lua_getfield(L, 2, "answer");
    ReadAnswerValue(L, -1, answer, 2);
    lua_pop(L, 1);
    lua_getfield(L, 2, "object");
    if (lua_type(L, -1) == LUA_TSTRING) answer.value = NativeObject(lua_tostring(L, -1));
    else if (!lua_isnil(L, -1)) throw LuaArgError(2, "'object' must be an object name");
    lua_pop(L, 1);
    lua_getfield(L, 2, "raise");
    if (lua_type(L, -1) == LUA_TSTRING) answer.raise = lua_tostring(L, -1);
    else if (!lua_isnil(L, -1)) throw LuaArgError(2, "'raise' must be an error text");
    lua_pop(L, 1);
    lua_getfield(L, 2, "send");
    if (lua_istable(L, -1)) {
        const int sends = lua_gettop(L);
        const lua_Integer n = luaL_len(L, sends);
        for (lua_Integer i = 1; i <= n; ++i) {
            lua_rawgeti(L, sends, i);
            if (!lua_istable(L, -1)) throw LuaArgError(2, "each 'send' entry is {object, message, text} (three strings)");
            const int entry = lua_gettop(L);
            NativeMessage m{StringField(L, entry, 1, 2), StringField(L, entry, 2, 2), StringField(L, entry, 3, 2)};
            m.text = CheckedText(m.text, 2, "a message text");
            answer.send.push_back(std::move(m));
            lua_pop(L, 1);
        }
    } else if (!lua_isnil(L, -1)) {
        throw LuaArgError(2, "'send' must be a list of {object, message, text}");
    }
    lua_pop(L, 1);
    NativeBridge::SetAnswer(method, std::move(answer));
}

// Every call so far: {target=, method=, args={...}, types={...}, result=}, oldest first.
LuaTable Calls(lua_State* L) {
    LuaTable list = LuaTable::New(L);
    int i = 0;
    for (const NativeCall& c : NativeBridge::Calls()) {
        LuaTable call = LuaTable::New(L);
        call.RawSet("target", c.target);
        call.RawSet("method", c.method);
        call.RawSet("result", std::string(NativeTypeName(c.result)));
        LuaTable args = LuaTable::New(L);
        LuaTable types = LuaTable::New(L);
        int j = 0;
        for (const NativeArg& a : c.args) {
            ++j;
            std::visit([&](const auto& v) { args.RawSet(j, v); }, a);
            types.RawSet(j, std::string(NativeTypeName(TypeOf(a))));
        }
        call.RawSet("args", args);
        call.RawSet("types", types);
        list.RawSet(++i, call);
    }
    return list;
}

void RegisterNativeBridge(lua_State* L) {
    ClassBuilder<NativeBridge>(L, "NativeBridge")
        .Static("SetAnswer", [](lua_State* L) { SetAnswer(L); })
        .Static("HasAnswer", [](std::string_view method) { return NativeBridge::HasAnswer(method); })
        .Static("ClearAnswers", &NativeBridge::ClearAnswers)
        // The path of a JSON table to merge; raises with the reason when the file is unusable.
        .Static("LoadAnswers",
                [](const std::string& path) {
                    std::string error;
                    if (!NativeBridge::LoadAnswers(path, &error)) throw std::runtime_error(error);
                })
        .Static("Calls", [](lua_State* L) { return Calls(L); })
        .Static("ClearCalls", &NativeBridge::ClearCalls)
        .Static("Send",
                [](std::string object, std::string message, std::optional<std::string_view> text) {
                    NativeBridge::Send(std::move(object), std::move(message),
                                       CheckedText(text.value_or(""), 3, "the message text"));
                })
        .Static("SendApplicationPause", &NativeBridge::SendApplicationPause)
        .Static("SendApplicationFocus", &NativeBridge::SendApplicationFocus)
        .StaticProperty("pendingCount", &NativeBridge::PendingMessageCount);
}

}  // namespace

void RegisterDeviceLua(lua_State* L) {
    RegisterFacade(L);
    RegisterReceiver(L);
    RegisterDialogs(L);
    RegisterNativeBridge(L);
}

}  // namespace velora
