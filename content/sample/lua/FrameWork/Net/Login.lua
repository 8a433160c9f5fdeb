-- Signing in at the sample game server: connect, send the login request (message 1001 with the user
-- name), wait for the reply and the server's welcome push (2001). The server address is the
-- deployment setting "gameServer" ("host:port").
local Login = {}

local LOGIN, WELCOME = 1001, 2001
local handlers = {}

-- The host hands every server message to this global.
function CSToLuaSendNetMsg(msgId, msgData, res)
    local handler = handlers[msgId]
    if handler then handler(msgData, res) end
end

-- done(ok, text): ok with the welcome text, or false with what went wrong.
function Login.Start(name, done)
    local address = Config.Get("gameServer") or "127.0.0.1:7001"
    local host, port = address:match("^(.-):(%d+)$")
    if not host then return done(false, "bad gameServer setting " .. address) end

    handlers[LOGIN] = function(reply)
        if Markup.LoginName(reply) ~= name then done(false, "login refused: " .. reply) end
    end
    handlers[WELCOME] = function(push)
        handlers[WELCOME] = nil
        done(true, "Welcome, " .. (Markup.WelcomeName(push) or name) .. "!")
    end
    GameEvent.RegisterEvent("Login", GameEventType.G_NetStatus, function(status)
        if status == ConnectionStatus.CONNECTED then
            NetWorkManager.Instance:SendMessage(LOGIN, name)
        elseif status == ConnectionStatus.CONNECT_FAILED or status == ConnectionStatus.TIMEOUT then
            GameEvent.RemoveEvent("Login")
            done(false, "the game server at " .. address .. " does not answer")
        end
    end)
    NetWorkManager.Instance:Connect(host, tonumber(port))
end

return Login
