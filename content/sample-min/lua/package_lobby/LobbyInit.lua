-- The lobby module's init object.
local LobbyInit = {}
LobbyInit.__index = LobbyInit

function LobbyInit.New()
    return setmetatable({name = "lobby"}, LobbyInit)
end

return LobbyInit
