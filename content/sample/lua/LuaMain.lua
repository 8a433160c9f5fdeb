-- The main script: the host runs LuaMain() once the framework is loaded. It signs the user in and
-- tells the host when the login flow is over; the lobby shows the outcome.
function LuaMain()
    Login.Start("reader", function(ok, text)
        Sample.welcome = text
        if ok then SysPrompt.ShowSysPrompt(text) else print("login: " .. text) end
        LuaManager.Instance:OnLoginOk()
    end)
end
