// The signed-in user as host code sees it: IUserData, answered by the scripts. IUserDataBridge
// forwards each call to a method of a Lua table (the binding makes one whenever a table is handed to
// the host where an IUserData is expected), and GetMyData asks the scripts' global "CSharpGetMyData"
// for it. Main loop only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lua/bind/LuaRef.h"

namespace velora {

class IUserData {
public:
    virtual ~IUserData() = default;
    // Nothing when the answer is nil.
    virtual std::optional<std::string> GetPlayerId() = 0;
    virtual std::optional<std::string> GetName() = 0;
};

class IUserDataBridge final : public IUserData {
public:
    // The table and, through its reference, the environment it lives in.
    explicit IUserDataBridge(LuaTable table) : table_(std::move(table)) {}
    static std::shared_ptr<IUserDataBridge> Create(LuaTable table) {
        return std::make_shared<IUserDataBridge>(std::move(table));
    }

    // table:GetPlayerId(). Throws LuaError "no such function GetPlayerId" when the field is not a
    // function, and the Lua message when reading the field or the call raises. A string or number
    // result is returned as text, anything else as nothing.
    std::optional<std::string> GetPlayerId() override { return CallText("GetPlayerId"); }
    std::optional<std::string> GetName() override { return CallText("GetName"); }

    const LuaTable& Table() const { return table_; }

private:
    std::optional<std::string> CallText(std::string_view name);
    LuaTable table_;
};

// Util.GetMyData: nothing before the Lua environment exists (and nothing logged); else the global
// "CSharpGetMyData" as an IUserData, after logging "id: <id>               name: <name>". Errors of the
// bridge (and a global that is not set) throw to the caller.
std::shared_ptr<IUserData> GetMyData();

}  // namespace velora
