// Lua exposure of HTTP: the request object callbacks receive (HttpRequest, TextureRequest, HttpResult),
// form sections (MultipartFormSection) and WebRequestManager.
//
// Header maps and form fields are read in the table's own enumeration order (lua_next), which is the
// order their headers go out. PostForm tells its two forms apart by the table: a list of
// MultipartFormSection values is multipart form data, anything else is URL-encoded name/value pairs.
#include "http/http_lua.h"

#include <optional>
#include <string>
#include <utility>

#include "engine/HttpRequest.h"
#include "engine/Texture.h"
#include "engine/TextureRequest.h"
#include "http/WebRequestManager.h"
#include "lua/bind/LuaBind.h"

namespace velora {
namespace {

// A Lua table of text keys to text (or number) values, in enumeration order; nil is empty.
struct OrderedPairs {
    HttpHeaders pairs;
};

// The second argument of PostForm.
struct FormArgument {
    bool multipart = false;
    std::vector<MultipartFormSection> sections;
    FormFields fields;
};

}  // namespace

template <>
struct LuaStack<OrderedPairs> {
    static std::string Text(lua_State* L, int idx, int tableIdx, const char* what) {
        const int type = lua_type(L, idx);
        if (type != LUA_TSTRING && type != LUA_TNUMBER)
            throw LuaArgError(tableIdx, std::string(what) + " must be text, got " + luaL_typename(L, idx));
        std::size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);  // a number turns into text on this copy only
        return std::string(s, n);
    }
    static OrderedPairs Get(lua_State* L, int idx) {
        OrderedPairs out;
        if (lua_isnoneornil(L, idx)) return out;
        idx = lua_absindex(L, idx);
        if (lua_type(L, idx) != LUA_TTABLE) throw LuaArgError(idx, ExpectedMessage(L, idx, "table"));
        LuaCheckStack(L, 4);
        LuaStackGuard guard(L);
        lua_pushnil(L);
        while (lua_next(L, idx) != 0) {
            lua_pushvalue(L, -2);  // converted copies: lua_next needs the key untouched
            lua_pushvalue(L, -2);
            std::string key = Text(L, -2, idx, "a key");
            std::string value = Text(L, -1, idx, ("the value of " + key).c_str());
            out.pairs.emplace_back(std::move(key), std::move(value));
            lua_pop(L, 3);
        }
        return out;
    }
    static void Push(lua_State* L, const OrderedPairs& p) {
        LuaCheckStack(L, 3);
        lua_createtable(L, 0, static_cast<int>(p.pairs.size()));
        for (const auto& [k, v] : p.pairs) {
            lua_pushlstring(L, v.data(), v.size());
            lua_setfield(L, -2, k.c_str());
        }
    }
    static int Match(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return 1;
        return lua_type(L, idx) == LUA_TTABLE ? 2 : 0;
    }
};

template <>
struct LuaStack<FormArgument> {
    static FormArgument Get(lua_State* L, int idx) {
        idx = lua_absindex(L, idx);
        if (lua_type(L, idx) != LUA_TTABLE) throw LuaArgError(idx, ExpectedMessage(L, idx, "table"));
        FormArgument out;
        LuaCheckStack(L, 2);
        lua_rawgeti(L, idx, 1);
        out.multipart = LuaStack<MultipartFormSection>::Match(L, -1) > 0 && !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (out.multipart) {
            out.sections = LuaStack<std::vector<MultipartFormSection>>::Get(L, idx);
        } else {
            out.fields = LuaStack<OrderedPairs>::Get(L, idx).pairs;
        }
        return out;
    }
    static int Match(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE ? 2 : 0; }
};

namespace {

HttpHeaders Headers(const std::optional<OrderedPairs>& header) { return header ? header->pairs : HttpHeaders{}; }

OrderedPairs ResponseHeaderTable(const HttpRequest& r) {
    // Repeated headers are joined the way HTTP allows ("a, b"); the list keeps them apart.
    OrderedPairs out;
    for (const auto& [name, value] : r.ResponseHeaders()) {
        auto it = std::find_if(out.pairs.begin(), out.pairs.end(), [&](const auto& p) { return p.first == name; });
        if (it == out.pairs.end()) {
            out.pairs.emplace_back(name, value);
        } else {
            it->second += ", " + value;
        }
    }
    return out;
}

void RegisterRequests(lua_State* L) {
    RegisterEnum<HttpResult>(L, "HttpResult",
                             {{"InProgress", HttpResult::InProgress},
                              {"Success", HttpResult::Success},
                              {"ConnectionError", HttpResult::ConnectionError},
                              {"ProtocolError", HttpResult::ProtocolError},
                              {"Timeout", HttpResult::Timeout},
                              {"DataProcessingError", HttpResult::DataProcessingError}});

    ClassBuilder<MultipartFormSection>(L, "MultipartFormSection")
        .Factory([](std::string name, std::string data, std::optional<std::string> fileName,
                    std::optional<std::string> contentType) {
            return MultipartFormSection{std::move(name), std::move(data), fileName.value_or(""),
                                        contentType.value_or("")};
        })
        .Field("name", &MultipartFormSection::name)
        .Field("data", &MultipartFormSection::data)
        .Field("fileName", &MultipartFormSection::fileName)
        .Field("contentType", &MultipartFormSection::contentType);

    ClassBuilder<HttpRequest>(L, "HttpRequest")
        .Base<AsyncOperation>()
        .Factory([](std::string url, std::optional<std::string> method) {
            return std::make_shared<HttpRequest>(std::move(url), method.value_or("GET"));
        })
        .Static("Get", [](std::string url) { return HttpRequest::Get(std::move(url)); })
        .Static("Post", [](std::string url, std::optional<std::string> body, std::optional<std::string> contentType) {
            return HttpRequest::Post(std::move(url), body.value_or(""), contentType.value_or(""));
        })
        .Static("Put", [](std::string url, std::optional<std::string> body, std::optional<std::string> contentType) {
            return HttpRequest::Put(std::move(url), body.value_or(""), contentType.value_or(""));
        })
        .Static("Delete", [](std::string url) { return HttpRequest::Delete(std::move(url)); })
        .Static("PostForm",
                [](std::string url, const FormArgument& form) {
                    return form.multipart ? HttpRequest::PostForm(std::move(url), form.sections)
                                          : HttpRequest::PostForm(std::move(url), form.fields);
                })
        .Static("File", [](std::string pathOrUrl) { return HttpRequest::File(std::move(pathOrUrl)); })
        .Property("url", &HttpRequest::Url, &HttpRequest::SetUrl)
        .Property("method", &HttpRequest::Method, &HttpRequest::SetMethod)
        .Property("timeout", &HttpRequest::TimeoutSeconds, &HttpRequest::SetTimeoutSeconds)
        .Property("useHttpContinue", &HttpRequest::UseHttpContinue, &HttpRequest::SetUseHttpContinue)
        .Property("redirectLimit", &HttpRequest::RedirectLimit, &HttpRequest::SetRedirectLimit)
        .Property("uploadData", &HttpRequest::UploadData, &HttpRequest::SetUploadData)
        .Method("SetRequestHeader", &HttpRequest::SetRequestHeader)
        .Method("GetRequestHeader", &HttpRequest::GetRequestHeader)
        .Method("Send", &HttpRequest::Send)
        .Method("Abort", &HttpRequest::Abort)
        .Property("isSent", &HttpRequest::IsSent)
        .Property("result", &HttpRequest::Result)
        .Property("responseCode", &HttpRequest::ResponseCode)
        .Property("text", &HttpRequest::Text)
        .Property("data", [](const HttpRequest& r) { return r.Data(); })
        .Property("downloadedBytes", [](const HttpRequest& r) { return static_cast<double>(r.DownloadedBytes()); })
        .Property("downloadProgress", &HttpRequest::DownloadProgress)
        .Property("finalUrl", &HttpRequest::FinalUrl)
        .Method("GetResponseHeader", &HttpRequest::GetResponseHeader)
        .Method("GetResponseHeaders", [](const HttpRequest& r) { return ResponseHeaderTable(r); })
        // Every header as received, repeats apart: { {name, value}, ... }.
        .Method("GetResponseHeaderList", [](const HttpRequest& r) {
            std::vector<std::vector<std::string>> list;
            for (const auto& [n, v] : r.ResponseHeaders()) list.push_back({n, v});
            return list;
        });

    ClassBuilder<TextureRequest>(L, "TextureRequest")
        .Base<HttpRequest>()
        .Factory([](std::string url, std::optional<bool> nonReadable) {
            return TextureRequest::GetTexture(std::move(url), nonReadable.value_or(false));
        })
        .Static("GetTexture",
                [](std::string url, std::optional<bool> nonReadable) {
                    return TextureRequest::GetTexture(std::move(url), nonReadable.value_or(false));
                })
        .Property("texture", [](const TextureRequest& r) { return r.Texture(); });
}

void RegisterManager(lua_State* L) {
    using M = WebRequestManager;
    using Result = M::ActionResult;
    using Pairs = std::optional<OrderedPairs>;
    ClassBuilder<WebRequestManager>(L, "WebRequestManager")
        .Base<Component>()
        .StaticProperty("Instance", [] { return WebRequestManager::Instance(); })
        .Constant("PostFormTimeoutSeconds", M::kPostFormTimeoutSeconds)
        .Method("Get", [](M& m, std::string url, Result actionResult, Pairs header, std::optional<int> timeout) {
            m.Get(std::move(url), std::move(actionResult), Headers(header), timeout.value_or(0));
        })
        .Method("PostForm", [](M& m, std::string serverURL, const FormArgument& form, Result actionResult, Pairs header) {
            if (form.multipart) {
                m.PostForm(std::move(serverURL), form.sections, std::move(actionResult), Headers(header));
            } else {
                m.PostForm(std::move(serverURL), form.fields, std::move(actionResult), Headers(header));
            }
        })
        .Method("PostJson", [](M& m, std::string serverURL, std::optional<std::string> jsonData, Result actionResult,
                               Pairs header, std::optional<int> timeout) {
            m.PostJson(std::move(serverURL), jsonData.value_or(""), std::move(actionResult), Headers(header),
                       timeout.value_or(0));
        })
        .Method("PutJson", [](M& m, std::string serverURL, std::optional<std::string> jsonData, Result actionResult,
                              Pairs header, std::optional<int> timeout) {
            m.PutJson(std::move(serverURL), jsonData.value_or(""), std::move(actionResult), Headers(header),
                      timeout.value_or(0));
        })
        .Method("DeleteJson", [](M& m, std::string serverURL, std::optional<std::string> jsonData, Result actionResult,
                                 Pairs header, std::optional<int> timeout) {
            m.DeleteJson(std::move(serverURL), jsonData.value_or(""), std::move(actionResult), Headers(header),
                         timeout.value_or(0));
        })
        .Method("GetTexture", [](M& m, std::string url, M::TextureResult actionResult, Pairs header,
                                 std::optional<int> timeout) {
            m.GetTexture(std::move(url), std::move(actionResult), Headers(header), timeout.value_or(0));
        });
}

}  // namespace

void RegisterHttpLua(lua_State* L) {
    RegisterRequests(L);
    RegisterManager(L);
}

}  // namespace velora
