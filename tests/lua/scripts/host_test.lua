-- Drives the Lua host's classes the way content scripts do: dot for static members, colon for
-- instance members. ModuleDir and LooseDir come from the test; bundle mode is on. Returns "ok" when
-- every check held; a failed check raises with its description.
local function check(condition, what)
    if not condition then error("check failed: " .. what, 2) end
end

local files = LuaFileManager.Instance
check(files.beZip == true, "beZip starts true")

-- Lua bundles by file name, entries unscrambled.
files:AddBundle("Package_Lobby.bundle")
check(files.zipMap.package_lobby ~= nil, "AddBundle registers the lower-cased key")
check(files:ReadZipFile("package_lobby/mconfig.json") == '{"init":"LobbyInit"}', "a json entry reads unscrambled")
check(files:ReadZipFile("package_lobby/Missing") == nil, "a missing entry is nil")
check(files:ReadZipFile("LuaMain") == nil, "a bare name is its own bundle, not registered here")
local ok, err = pcall(files.ReadZipFile, files, "")
check(not ok and err:find("cannot find a Lua bundle for ''", 1, true), "an empty name raises")
local lobby = require("package_lobby.LobbyInit")
check(lobby.name == "lobby", "require reads from the bundle")

-- A bundle loaded by the script and handed over.
local game = Bundle.LoadFromFile(ModuleDir .. "package_game.bundle")
check(game.name == "package_game.bundle" and game.isLoaded, "Bundle.LoadFromFile")
check(game:Contains("GAMEMAIN.LUA"), "entries match in any case")
check(game:GetAllAssetNames()[1] == "gamemain.lua", "asset names are lower case")
local asset = game:LoadAsset("GameMain.lua")
check(asset.entryName == "GameMain.lua" and asset.text:sub(1, 3) == "AKL", "a raw entry as a text asset")
files:AddBundle("package_game", game)
check(require("package_game/GameMain") == 7, "require from a handed-over bundle")
files:Dispose("package_game.bundle")
check(not game.isLoaded, "Dispose unloads by substring")
check(not pcall(function() return asset.text end), "assets of an unloaded bundle are gone")
check(files.zipMap.package_lobby ~= nil, "other bundles stay")

-- Loose files through search patterns.
local pattern = LooseDir .. "/?.lua"
check(files:AddSearchPath(pattern, false) == true, "AddSearchPath adds")
check(files:AddSearchPath(pattern, true) == false, "AddSearchPath refuses a duplicate")
check(#files.searchPaths == 1, "one pattern")
check(files:FindFile("tool") == LooseDir .. "/tool.lua", "FindFile")
check(files:FindFile("nothing") == nil, "FindFile of a missing file")
files.beZip = false
check(files:ReadFile("tool") == "return 'tool'", "ReadFile of a loose file")
files.beZip = true
check(files:RemoveSearchPath(pattern) and not files:RemoveSearchPath(pattern), "RemoveSearchPath")

-- The manager.
local manager = LuaManager.Instance
check(manager:SafeDoString("return 1 + 1")[1] == 2, "SafeDoString returns the values")
check(manager:SafeDoString("error('expected by the test')") == nil, "SafeDoString swallows errors")
check(manager:SafeDoString("return ...", "named")[1] == nil, "SafeDoString with a chunk name")
check(type(manager.luaUpdate) == "function", "the fetched Update")
local bytes, path = LuaManager.CustomLoader("package_lobby.LobbyInit")
check(bytes:find("lobby", 1, true) and path == "package_lobby.LobbyInit", "CustomLoader")
check(#manager:LoadScript("package_lobby.LobbyInit") == 0, "LoadScript runs require (no return values)")
check(manager:LoadScript("package_lobby/Missing") == nil, "LoadScript of a missing script")
check(GameHelpUtil.LoadPBFile("proto/login.pb") == "\10\5login", "GameHelpUtil.LoadPBFile")
check(files:LoadPBFile("proto/login.pb") == "\10\5login", "LoadPBFile")

-- Disposing the manager retires it; the next Instance is a fresh one.
files:Dispose()
check(files.isDisposed and #files.searchPaths == 0, "Dispose")
local fresh = LuaFileManager.Instance
check(fresh ~= files and not fresh.isDisposed and fresh.beZip, "a fresh instance after Dispose")
return "ok"
