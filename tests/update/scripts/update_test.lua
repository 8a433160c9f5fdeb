-- The update subsystem as content scripts use it: the manifest and catalogue tables, the module
-- queries, the catalogue types, the downloader's records and the downloader itself. Run by
-- tests/update/lua_expose_test.cpp; every case starts with an empty data folder, empty settings
-- records and a fresh downloader that fetches from a loopback server.

local A, B, C, S = string.rep("a", 3000), string.rep("b", 1500), string.rep("c", 700), string.rep("s", 100)

local function line(name, bytes) return "/Android/" .. name .. "|" .. Md5(bytes) .. "|" .. #bytes .. "\n" end

local function detail(lua, name) return string.format('{"lua":%d,"name":"%s"}', lua, name) end
local function item(id, luapackage, details)
  return string.format('{"id":%d,"loadscene":"Scene%d","luapackage":"%s","file":[%s]}', id, id, luapackage,
                       table.concat(details, ","))
end

-- Module 1 (the lobby): lobby.bundle is current on disk, lobby_lua.bundle (a script bundle) and
-- shared.bundle are missing. Module 2: story.bundle and the same shared.bundle.
local function publish()
  SetRecord("files.txt", line("lobby.bundle", A) .. line("lobby_lua.bundle", C) .. line("story.bundle", B) ..
                         "\n" .. line("shared.bundle", S))
  SetRecord("gamelist.json", '{"gameitem":[' ..
    item(1, "package_lobby", {detail(0, "lobby.bundle"), detail(1, "lobby_lua.bundle"), detail(0, "shared.bundle")}) ..
    "," .. item(2, "package_story", {detail(0, "story.bundle"), detail(0, "shared.bundle")}) .. "]}")
  SetRecord("spriteAtlas.txt", "Icons|UI_Common.bundle\r\nFaces|ui_common.bundle\n\nBack|story.bundle\n")
  WriteLocal("Android/lobby.bundle", A)
  SetRecord("lobby.bundle", Md5(A))
  LoadConfigFiles.Init()
end

local function names(list)
  local out = {}
  for i, f in ipairs(list) do out[i] = f.fileName end
  return table.concat(out, ",")
end

local function keys(t)
  local out = {}
  for k in pairs(t) do out[#out + 1] = tostring(k) end
  table.sort(out)
  return table.concat(out, ",")
end

test("LoadConfigFiles.Init reads the stored records into the tables", function()
  eq(LoadConfigFiles.gamelist, nil, "no catalogue before Init")
  eq(next(LoadConfigFiles.updateFiles), nil)
  publish()

  eq(names(LoadConfigFiles.updateFilesTxt), "lobby_lua.bundle,story.bundle,shared.bundle")
  eq(keys(LoadConfigFiles.fileListItems), "lobby.bundle,lobby_lua.bundle,shared.bundle,story.bundle")
  local lobby = LoadConfigFiles.fileListItems["lobby.bundle"]
  eq(lobby.fileName, "lobby.bundle")
  eq(lobby.fileSize, 3000)
  eq(math.type(lobby.fileSize), "integer")
  eq(lobby.md5, Md5(A))
  eq(lobby.isLua, false)
  eq(lobby.sortid, 0)

  local files = LoadConfigFiles.updateFiles
  eq(keys(files), "1,2")
  eq(names(files[1]), "lobby_lua.bundle,shared.bundle")
  eq(names(files[2]), "story.bundle,shared.bundle")
  eq(files[1][1].isLua, true, "flag from the catalogue")
  eq(files[1][2].isLua, false)
  -- One entry object for a file two modules share, the same as in the update list; the manifest
  -- table keeps an entry of its own.
  check(rawequal(files[1][2], files[2][2]), "a shared file is one object")
  check(rawequal(files[1][2], LoadConfigFiles.updateFilesTxt[3]), "the update list's object")
  check(not rawequal(files[1][2], LoadConfigFiles.fileListItems["shared.bundle"]), "a separate manifest entry")

  local list = LoadConfigFiles.gamelist
  eq(#list.gameitem, 2)
  eq(list.gameitem[1].id, 1)
  eq(list.gameitem[1].luapackage, "package_lobby")
  eq(list.gameitem[2].loadscene, "Scene2")
  eq(list.gameitem[2].file[1].name, "story.bundle")
  eq(list.gameitem[1].file[2].lua, 1)

  eq(LoadConfigFiles.spriteAtlasMaping.Icons, "ui_common.bundle", "lower case, no carriage return")
  eq(LoadConfigFiles.spriteAtlasMaping.Back, "story.bundle")
  eq(table.concat(LoadConfigFiles.spriteAtlasReverseMaping["ui_common.bundle"], ","), "Icons,Faces")

  for _, name in ipairs({"updateFilesTxt", "fileListItems", "updateFiles", "gamelist", "spriteAtlasMaping",
                         "spriteAtlasReverseMaping"}) do
    raises(function() LoadConfigFiles[name] = {} end, "LoadConfigFiles." .. name .. " is read-only")
  end
  for _, field in ipairs({"isLua", "fileName", "fileSize", "md5", "sortid"}) do
    raises(function() lobby[field] = lobby[field] end, "FileItem." .. field .. " is read-only")
  end
  raises(function() return LoadConfigFiles.Nope() end, "attempt to call a nil value")
end)

test("LoadConfigFiles module queries", function()
  publish()
  eq(LoadConfigFiles.CheckNeedUpdate(1), true)
  eq(LoadConfigFiles.CheckNeedUpdate(5), false)
  eq(LoadConfigFiles.GetNeedUpdateSize(1), "0KB", "800 bytes")
  eq(names(LoadConfigFiles.CheckUpdateList(2)), "story.bundle,shared.bundle")
  eq(LoadConfigFiles.CheckUpdateList(5), nil)
  local two = LoadConfigFiles.GetMoudleFileList(2)
  eq(two.luapackage, "package_story")
  eq(two:GetFileInfo("shared.bundle").lua, 0)
  eq(LoadConfigFiles.GetMoudleFileList(5), nil)

  LoadConfigFiles.MoudleUpdateFinish(2)
  eq(LoadConfigFiles.CheckNeedUpdate(2), false)
  eq(LoadConfigFiles.updateFiles[2], nil)
  eq(LoadConfigFiles.CheckNeedUpdate(1), true, "the other module keeps its list")

  -- The module's files were deleted: every file of its catalogue item is listed again, and the
  -- record of the current one goes.
  eq(GetRecord("lobby.bundle"), Md5(A))
  LoadConfigFiles.AddNeedUpdateModule(1)
  eq(GetRecord("lobby.bundle"), nil)
  local again = LoadConfigFiles.CheckUpdateList(1)
  eq(names(again), "lobby.bundle,lobby_lua.bundle,shared.bundle")
  eq(again[2].isLua, true)
  eq(again[1].fileSize, 3000)
  eq(LoadConfigFiles.GetNeedUpdateSize(1), "3KB")

  eq(LoadConfigFiles.GetSpriteAtlasBundleName("Icons"), "ui_common.bundle")
  eq(LoadConfigFiles.GetSpriteAtlasBundleName("icons"), nil, "atlas names keep their case")
  eq(table.concat(LoadConfigFiles.GetBundleSpriteAtlas("story.bundle"), ","), "Back")
  eq(LoadConfigFiles.GetBundleSpriteAtlas("none.bundle"), nil)
end)

test("GetNeedUpdateSize prints kilobytes up to 1000 and megabytes above", function()
  local big = {{3, 1024000, "1000KB"}, {4, 1025024, "0.98MB"}, {5, 512, "0KB"}, {6, 3 * 1048576, "3.00MB"}}
  local manifest, items = {}, {}
  for _, c in ipairs(big) do
    local name = "m" .. c[1] .. ".bundle"
    manifest[#manifest + 1] = "/Android/" .. name .. "|x|" .. c[2] .. "\n"
    items[#items + 1] = item(c[1], "p" .. c[1], {detail(0, name)})
  end
  SetRecord("files.txt", table.concat(manifest))
  SetRecord("gamelist.json", '{"gameitem":[' .. table.concat(items, ",") .. "]}")
  LoadConfigFiles.Init()
  for _, c in ipairs(big) do eq(LoadConfigFiles.GetNeedUpdateSize(c[1]), c[3], c[2] .. " bytes") end
  raises(function() LoadConfigFiles.GetNeedUpdateSize(9) end, "module 9 has no download list")
end)

test("LoadConfigFiles refuses wrong arguments and a broken catalogue", function()
  publish()
  local cases = {
    {function() LoadConfigFiles.CheckNeedUpdate("one") end,
     "bad argument #1 to 'LoadConfigFiles.CheckNeedUpdate' (number expected, got string)"},
    {function() LoadConfigFiles.CheckNeedUpdate(1.5) end, "number has no integer representation"},
    {function() LoadConfigFiles.CheckNeedUpdate(1 << 40) end, "out of range for int32"},
    {function() LoadConfigFiles.CheckNeedUpdate() end, "bad argument #1 to 'LoadConfigFiles.CheckNeedUpdate'"},
    {function() LoadConfigFiles.GetMoudleFileList({}) end, "number expected, got table"},
    {function() LoadConfigFiles.AddNeedUpdateModule(true) end, "number expected, got boolean"},
    {function() LoadConfigFiles.GetSpriteAtlasBundleName({}) end,
     "bad argument #1 to 'LoadConfigFiles.GetSpriteAtlasBundleName' (string expected, got table)"},
    {function() LoadConfigFiles.MoudleUpdateFinish(1, 2) end, "expects at most 1 argument, got 2"},
  }
  for i, c in ipairs(cases) do raises(c[1], c[2]) end
  eq(LoadConfigFiles.CheckNeedUpdate("1"), true, "a numeric string passes, as in Lua's own API")

  -- A catalogue with a wrong JSON type fails Init; the manifest has been read, no module has a list.
  SetRecord("gamelist.json", '{"gameitem":[{"id":"one"}]}')
  raises(LoadConfigFiles.Init, "LoadConfigFiles.Init: gamelist.json: gameitem[0].id: expected a 32-bit integer, found a string")
  check(has(TakeLog(), "gamelist.json: gameitem[0].id"), "logged by the host")
  eq(next(LoadConfigFiles.updateFiles), nil)
  eq(names(LoadConfigFiles.updateFilesTxt), "lobby_lua.bundle,story.bundle,shared.bundle")
  eq(LoadConfigFiles.gamelist.gameitem[2].id, 2, "the previous catalogue stays")
  SetRecord("gamelist.json", '{"gameitem":[')
  raises(LoadConfigFiles.Init, "LoadConfigFiles.Init: gamelist.json: not valid JSON at offset")
end)

test("GameList, GameItem and FileDetail as script values", function()
  local d = GameList.FileDetail()
  eq(d.lua, 0)
  eq(d.name, "")
  d.lua, d.name = 1, "lua_x.bundle"
  eq(d:ToString(), '{"lua":1,"name":"lua_x.bundle"}')
  eq(tostring(d), d:ToString())

  local it = GameList.GameItem.New()
  it.id, it.loadscene, it.luapackage = 3, "Story", "package_x"
  it.file = {d, GameList.FileDetail.ToObject(detail(0, "x.bundle"))}
  eq(#it.file, 2)
  eq(it:GetFileInfo("x.bundle").lua, 0)
  eq(it:GetFileInfo("lua_x.bundle").lua, 1)
  eq(it:GetFileInfo("x"), nil, "exact names only")
  eq(GameList.GameItem():GetFileInfo("x.bundle"), nil, "no details")

  local list = GameList()
  eq(#list.gameitem, 0)
  eq(list:GetGameItem(3), nil)
  list.gameitem = {it, GameList.GameItem.ToObject(item(3, "second", {}))}
  eq(list:GetGameItem(3).luapackage, "package_x", "the first item of that id")
  eq(list:GetGameItem(4), nil)
  local text = list:ToString()
  eq(text, '{"gameitem":[{"id":3,"loadscene":"Story","luapackage":"package_x","file":[' .. detail(1, "lua_x.bundle") ..
           "," .. detail(0, "x.bundle") .. ']},' .. item(3, "second", {}) .. "]}")
  eq(GameList.ToObject(text):ToString(), text)
  eq(tostring(list), text)

  -- Values: what a script reads is a copy; it changes the list by assigning the field.
  local copy = list.gameitem[1]
  copy.id = 9
  eq(list:GetGameItem(9), nil)
  local items = list.gameitem
  items[1] = copy
  list.gameitem = items
  eq(list:GetGameItem(9).loadscene, "Story")

  raises(function() d.lua = "one" end, "number expected, got string")
  raises(function() d.lua = 2 ^ 31 end, "out of range for int32")
  raises(function() it.file = {d, 1} end, "element 2: GameList.FileDetail expected, got number")
  raises(function() list.gameitem = {d} end, "GameList.GameItem expected, got GameList.FileDetail")
  raises(function() it.nope = 1 end, "GameList.GameItem has no member 'nope'")
  raises(function() GameList.ToObject("[") end, "GameList.ToObject: not valid JSON at offset")
  raises(function() GameList.GameItem.ToObject('{"id":1.5}') end,
         "GameList.GameItem.ToObject: id: expected a 32-bit integer, found a number that is not a 32-bit integer")
  raises(function() GameList.FileDetail.ToObject('{"name":7}') end, "name: expected a string, found a number")
  raises(function() GameList.ToObject() end, "bad argument #1 to 'GameList.ToObject' (string expected, got no value)")
  raises(function() list.GetGameItem(3) end, "bad self to 'GameList.GetGameItem'")
end)

test("ResQueueItem and ResDownLoadItem records", function()
  local q = ResQueueItem()
  eq(q.eventType, 0)
  eq(#q.args, 0)
  q.eventType = 7005
  q.args = {"a.bundle", "0123", 7, 0.5}
  eq(q.eventType, 7005)
  local args = q.args
  eq(#args, 4)
  eq(args[1], "a.bundle")
  eq(args[3], 7)
  eq(args[4], 0.5)
  raises(function() q.eventType = "x" end, "number expected, got string")
  raises(function() q.args = 5 end, "table expected, got number")

  publish()
  local r = ResDownLoadItem()
  eq(r.downLoadIndex, 0)
  eq(r.downLoadSize, 0)
  eq(r.downLoaingSize, 0)
  eq(r:GetFileItemByIndex(), nil, "no files")
  r.filesItem = LoadConfigFiles.updateFilesTxt
  check(rawequal(r:GetFileItemByIndex(), LoadConfigFiles.updateFilesTxt[1]), "the host's entry object")
  r.downLoadIndex = 2
  eq(r:GetFileItemByIndex().fileName, "shared.bundle")
  for _, i in ipairs({-1, 3}) do
    r.downLoadIndex = i
    eq(r:GetFileItemByIndex(), nil, "index " .. i)
  end
  r.downLoadSize, r.downLoaingSize = 1 << 40, 5000
  eq(r.downLoadSize, 1 << 40)
  eq(r.downLoaingSize, 5000)
  raises(function() r.filesItem = {"a.bundle"} end, "element 1: FileItem expected, got string")
  raises(function() r.downLoadIndex = 1.5 end, "number has no integer representation")
end)

-- The notices as the update pipeline drains them, without progress (7001) and attempt (7007) ones.
local function milestones(notices)
  local ids = {}
  for _, n in ipairs(notices) do
    if n.eventType ~= 7001 and n.eventType ~= 7007 then ids[#ids + 1] = n.eventType end
  end
  return table.concat(ids, ",")
end

local function last(notices, id)
  local found
  for _, n in ipairs(notices) do if n.eventType == id then found = n end end
  return found
end

test("ResDownLoadManager downloads a queued module", function()
  publish()
  Serve("story.bundle", B)
  Serve("shared.bundle", S)
  local mgr = ResDownLoadManager.Instance
  check(rawequal(mgr, ResDownLoadManager.Instance), "one userdata for the singleton")
  eq(mgr.DownLoadSavePath, "", "before Init")
  raises(function() ResDownLoadManager.Instance = mgr end, "ResDownLoadManager.Instance is read-only")

  mgr:AddDownLoadModule(7)
  eq(mgr:IsDownLoading(7), false, "a module without a list cannot be queued")
  mgr:AddDownLoadModule(2)
  mgr:AddDownLoadModule(2)
  eq(mgr:IsDownLoading(2), true)
  eq(mgr:IsDownLoading(1), false)
  mgr:Init()
  eq(mgr.DownLoadSavePath, DataPath() .. "Android/")
  check(WaitNotice(7004), "the module finishes")

  local notices = TakeNotices()
  eq(milestones(notices), "7002,7005,7005,7003,7004", "queued once")
  eq(notices[1].args[1], 2, "7002 names the module")
  local done = last(notices, 7005)
  eq(done.args[1], "shared.bundle")
  eq(done.args[2], Md5(S))
  local progress = last(notices, 7001).args
  eq(progress[1], 1.0)
  eq(progress[2], 2)
  eq(progress[3], #B + #S)
  eq(progress[4], #B + #S)
  eq(last(notices, 7003).args[1], 2)

  eq(mgr:IsDownLoading(2), false)
  eq(LoadConfigFiles.CheckNeedUpdate(2), false)
  eq(ReadLocal("Android/story.bundle"), B)
  eq(ReadLocal("Android/shared.bundle"), S)
  mgr:Abort()
  eq(mgr:IsDownLoading(2), false, "usable after Abort")
end)

test("a paused download goes on after ResumeDownload", function()
  publish()
  Serve("lobby_lua.bundle", C)
  Serve("shared.bundle", S)
  FailRequests(4, 503)
  local mgr = ResDownLoadManager.Instance
  mgr:AddDownLoadModule(1)
  mgr:Init()
  check(WaitNotice(7008), "paused after three retries")
  eq(milestones(TakeNotices()), "7002,7006,7006,7006,7008")
  eq(mgr:IsDownLoading(1), true, "still held while paused")
  TakeLog()
  mgr:ResumeDownload()
  check(has(TakeLog(), "________________________________________________________ResumeDownload"), "logged")
  check(WaitNotice(7004), "the module finishes")
  eq(milestones(TakeNotices()), "7005,7005,7003,7004")
  eq(#Requests(), 6)
  eq(ReadLocal("Android/lobby_lua.bundle"), C)
  mgr:Abort()
end)

test("ResDownLoadManager refuses wrong arguments", function()
  local mgr = ResDownLoadManager.Instance
  local cases = {
    {function() mgr:AddDownLoadModule("two") end,
     "bad argument #1 to 'ResDownLoadManager.AddDownLoadModule' (number expected, got string)"},
    {function() mgr:IsDownLoading() end, "bad argument #1 to 'ResDownLoadManager.IsDownLoading'"},
    {function() mgr.IsDownLoading(2) end,
     "bad self to 'ResDownLoadManager.IsDownLoading' (ResDownLoadManager expected, got number)"},
    {function() mgr.Init() end, "bad self to 'ResDownLoadManager.Init' (ResDownLoadManager expected, got no value)"},
    {function() mgr:ResumeDownload(1) end, "expects at most 0 arguments, got 1"},
    {function() mgr.DownLoadSavePath = "/tmp/" end, "ResDownLoadManager.DownLoadSavePath is read-only"},
    {function() mgr.NotifyQueue = nil end, "ResDownLoadManager.NotifyQueue is read-only"},
  }
  for _, c in ipairs(cases) do raises(c[1], c[2]) end
end)
