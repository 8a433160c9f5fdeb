-- The lobby module's init object: made when the lobby's bundles are loaded, kept while the lobby runs.
local LobbyInit = {}
LobbyInit.__index = LobbyInit

function LobbyInit.New()
    local stories, err = Data.Json("package_lobby/stories.json")
    if not stories then print("lobby: " .. err) end
    return setmetatable({name = "lobby", stories = stories and stories.stories or {}}, LobbyInit)
end

return LobbyInit
