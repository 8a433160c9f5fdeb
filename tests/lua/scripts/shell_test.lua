-- The application shell as content scripts use it: configuration records, the boot component, the
-- event bus, the locked queue, the manager host, the host's texts and the buttons. Run by
-- tests/luaexpose; every case starts on a fresh engine and fresh records.

test("AppConfig constants and switches", function()
  eq(AppConfig.GameFrameRate, 30)
  eq(AppConfig.AppName, "Velora")
  eq(AppConfig.LuaTempDir, "Assets/LuaTemp")
  eq(AppConfig.ResProjectDir, "Assets/ResProject")
  eq(AppConfig.AppPrefix, "Velora_")
  eq(AppConfig.AssetDir, "StreamingAssets")
  eq(AppConfig.ExtName, ".bundle")
  eq(AppConfig.IsEncrypt, true)
  eq(table.concat(AppConfig.EncryptHead, ","), "A,K,L")
  eq(AppConfig.EncryptKey, nil, "the key stays with the host")
  for name, initial in pairs({DebugMode = true, NeedHotFix = false, LuaBundleMode = false, ResBundleMode = false,
                              isDev = false}) do
    eq(AppConfig[name], initial, name)
    AppConfig[name] = not initial
    eq(AppConfig[name], not initial, name .. " written")
  end
  raises(function() AppConfig.GameFrameRate = 60 end, "AppConfig.GameFrameRate is read-only")
  raises(function() AppConfig.NeedHotFix = "yes" end, "boolean expected, got string")
  raises(function() AppConfig.DataPath = "/tmp" end, "AppConfig.DataPath is read-only")
end)

test("AppConfig paths follow the platform folders", function()
  local app, data = Application.dataPath, Application.persistentDataPath
  eq(AppConfig.DataPath, data .. "/velora/")
  eq(AppConfig.AppDataPath, app)
  eq(AppConfig.LuaAssetsDir, app .. "/Lua/", "debug mode reads loose scripts")
  AppConfig.DebugMode = false
  eq(AppConfig.LuaAssetsDir, app .. "/Lua/", "cached at the first read")
  eq(AppConfig.FrameworkRoot, app .. "/FrameWork")
  eq(AppConfig.OsDir, "Android")
  eq(AppConfig.WebUrl, "/WindowsStreamingAssets/")
  eq(AppConfig.StreamingAssetsTargetPath, app .. "/StreamingAssets")
  eq(AppConfig.GetStreamingAssetsTargetPathByPlatform(PlatformKind.AndroidPlayer),
     app .. "/StreamingAssetsAndroid/StreamingAssets")
  eq(AppConfig.GetStreamingAssetsTargetPathByPlatform("ios"), app .. "/StreamingAssetsIOS/StreamingAssets")
  eq(AppConfig.GetStreamingAssetsTargetPathByPlatform(PlatformKind.Other), "")
  check(has(TakeLog(), "Unspport System!"), "unknown platform is logged")
  raises(function() AppConfig.GetStreamingAssetsTargetPathByPlatform("nope") end,
         "bad argument #1 to 'AppConfig.GetStreamingAssetsTargetPathByPlatform' (unknown platform 'nope')")
  eq(AppConfig.AppContentPath(), app .. "/StreamingAssets/")
  AppConfig.DebugMode = true
  AppConfig.Init() -- the desktop development environment keeps debug mode
  eq(AppConfig.DebugMode, true)
  eq(AppConfig.HasEncryptKey(), false)
end)

test("GameConfig fields read and write", function()
  local fields = {
    {"LoginURL", "", "https://login.example"}, {"HotfixURL", "", "https://hotfix.example"},
    {"HotfixVersion", 0, 5}, {"HotfixAsk", "1", "0"}, {"updateUrl", "", "https://store.example"},
    {"CdnConfigUrl", "", "https://cdn.example/config"}, {"CdnAssetUrl", "", "https://cdn.example/asset"},
    {"DefultOfficalURL", "", "https://lb.example"}, {"configVersion", 0, 3}, {"reviewConfigVersion", 0, 4},
    {"assetVersion", 0, 6}, {"configPath", "/config/", "/cfg/"}, {"assetPath", "/upload/book-app/", "/up/"},
    {"ClientHotFixVersionKey", "ClientHotFixVersionKey", "Key2"}, {"ClientHotFixVersion", "", "1.0.7"},
    {"webAddress", "", "https://cdn.example/Hotfix/Android/"},
    {"webAddress_test", "", "https://cdn.example/TestHotFix/Android/"}, {"Firstskipnetloading", 1, 0},
    {"AlwaysIPConnection", 1, 0}, {"serverNetType", MainGame.NetType.net_Test_In, MainGame.NetType.net_Test_Out},
    {"dir", "", "d"}, {"adir", "", "a"}, {"NetWorkCheck", false, true}, {"GtClientId", "", "client-1"},
  }
  for _, f in ipairs(fields) do
    local name, initial, value = f[1], f[2], f[3]
    eq(GameConfig[name], initial, name)
    GameConfig[name] = value
    eq(GameConfig[name], value, name .. " written")
  end
  eq(GameConfig.requstUrl, "")
  raises(function() GameConfig.requstUrl = "x" end, "GameConfig.requstUrl is read-only")
  raises(function() GameConfig.HotfixVersion = "five" end, "number expected, got string")
  raises(function() GameConfig.HotfixVerison = 1 end, "GameConfig has no static member 'HotfixVerison'")
end)

test("GetWebAddress follows isDev at every read", function()
  GameConfig.webAddress = "https://cdn.example/Hotfix/Android/"
  GameConfig.webAddress_test = "https://cdn.example/TestHotFix/Android/"
  eq(GameConfig.GetWebAddress, GameConfig.webAddress)
  AppConfig.isDev = true
  eq(GameConfig.GetWebAddress, GameConfig.webAddress_test)
  AppConfig.isDev = false
  eq(GameConfig.GetWebAddress, GameConfig.webAddress)
end)

test("login and maintenance records", function()
  eq(GameConfig.loginUrlData, nil)
  eq(GameConfig.maintain, nil)
  GameConfig.maintain = {maintainOpen = 1, maintainStartTime = 1700000000000, maintainEndTime = 1700003600000,
                         maintainMsg = "soon"}
  local m = GameConfig.maintain
  eq(m.maintainOpen, 1)
  eq(m.maintainStartTime, 1700000000000)
  eq(m.maintainMsg, "soon")
  check(rawequal(m, GameConfig.maintain), "one shared record")
  m.maintainMsg = "later"
  eq(GameConfig.maintain.maintainMsg, "later")
  local own = Maintain()
  eq(own.maintainOpen, 0)
  GameConfig.maintain = own
  check(rawequal(GameConfig.maintain, own), "a record made by the script")
  GameConfig.maintain = nil
  eq(GameConfig.maintain, nil)

  local d = LoginUrlData.New()
  d.loginUrl = "https://login.example"
  d.urlList = {"https://a.example", "https://b.example"}
  GameConfig.loginUrlData = d
  eq(GameConfig.loginUrlData.urlList[2], "https://b.example")
  GameConfig.loginUrlData = {loginUrl = "https://c.example"}
  eq(GameConfig.loginUrlData.loginUrl, "https://c.example")
  eq(#GameConfig.loginUrlData.urlList, 0)
  raises(function() GameConfig.maintain = {maintainStartTime = "noon"} end,
         "bad argument #1 to 'GameConfig.maintain' (field 'maintainStartTime': number expected, got string)")
  raises(function() GameConfig.maintain = d end, "Maintain expected, got LoginUrlData")
end)

test("MainGame copies its switches when it wakes", function()
  eq(MainGame.NetType.net_Test_In, 0)
  eq(MainGame.NetType.net_Test_Out, 1)
  local boot = SceneObject.Create("Boot")
  boot:SetActive(false)
  local mg = boot:AddComponent("MainGame")
  eq(mg.netType, MainGame.NetType.net_Test_In)
  mg.netType = MainGame.NetType.net_Test_Out
  mg.useLuaABMode = true
  mg.useResABMode = true
  mg.isDev = true
  mg.NeedHotFix = true
  boot:SetActive(true)
  eq(GameConfig.serverNetType, MainGame.NetType.net_Test_Out)
  eq(AppConfig.LuaBundleMode, true)
  eq(AppConfig.ResBundleMode, true)
  eq(AppConfig.isDev, true)
  eq(AppConfig.NeedHotFix, true)
  eq(Multiple.Inited, true)
  eq(GameManager.Instance.gameManager.name, GameManager.gameMarName)
end)

test("GameEvent calls Lua handlers with the argument array", function()
  local got = {}
  GameEvent.RegisterEvent("m", GameEventType.Res_UpdateStatus, function(stage, extra)
    got[#got + 1] = {stage, extra}
  end)
  GameEvent.SendEvent(7000, {3})
  GameEvent.SendEvent(GameEventType.Res_UpdateStatus, {4, "four"})
  GameEvent.SendEvent(GameEventType.Res_UpdateStatus)
  GameEvent.SendEvent(12345, {1}) -- no subscriber: nothing happens
  eq(#got, 3)
  eq(got[1][1], 3)
  eq(got[2][2], "four")
  eq(got[3][1], nil, "empty argument array")
  eq(GameEventType.G_NetStatus, 10)
  eq(GameEventType.Pinch_BeginUpdate, 30008)
  eq(GameEventType.Weihu_finish, 8001)
  local count = 0
  for _ in pairs(GameEventType) do count = count + 1 end
  eq(count, 52, "every event id")
end)

test("a failing handler does not stop the dispatch", function()
  local order = {}
  GameEvent.RegisterEvent("m", 1, function() order[#order + 1] = "A" end)
  GameEvent.RegisterEvent("m", 1, function() error("B fails") end)
  GameEvent.RegisterEvent("m", 1, function() order[#order + 1] = "C" end)
  GameEvent.SendEvent(1)
  eq(table.concat(order), "AC")
  eq(#TakeLog(), 0, "failures are swallowed silently")

  -- A handler that removes its own module: the rest of this dispatch goes on for other modules.
  order = {}
  GameEvent.RegisterEvent("self", 2, function() order[#order + 1] = "first"; GameEvent.RemoveEvent("self") end)
  GameEvent.RegisterEvent("self", 2, function() order[#order + 1] = "removed" end)
  GameEvent.RegisterEvent("other", 2, function() order[#order + 1] = "other" end)
  GameEvent.SendEvent(2)
  eq(table.concat(order, ","), "first,other")
  order = {}
  GameEvent.SendEvent(2)
  eq(table.concat(order, ","), "other")
end)

test("RemoveEvent by module, and for every module", function()
  local calls = {}
  local function note(tag) return function() calls[#calls + 1] = tag end end
  GameEvent.RegisterEvent("resUpdate", 7000, note("lower"))
  GameEvent.RegisterEvent("ResUpdate", 7000, note("upper"))
  GameEvent.RemoveEvent("ResUpdate")
  GameEvent.SendEvent(7000)
  eq(table.concat(calls, ","), "lower", "module names are case-sensitive")
  GameEvent.RegisterEvent("a", 1, note("a"))
  GameEvent.RemoveEvent()
  calls = {}
  GameEvent.SendEvent(7000)
  GameEvent.SendEvent(1)
  eq(#calls, 0, "everything removed")
  GameEvent.RegisterEvent("b", 1, note("b"))
  GameEvent.RemoveEvent(nil)
  GameEvent.SendEvent(1)
  eq(#calls, 0, "nil is the absent module")
end)

test("wrong arguments to the event bus are clear errors", function()
  raises(function() GameEvent.RegisterEvent("m", 1, nil) end,
         "bad argument #3 to 'GameEvent.RegisterEvent' (function expected, got nil)")
  raises(function() GameEvent.RegisterEvent("m", "7000", 5) end, "GameEvent.RegisterEvent: no overload takes")
  raises(function() GameEvent.SendEvent("x") end, "bad argument #1 to 'GameEvent.SendEvent' (number expected, got string)")
  raises(function() GameEvent.SendEvent(1, 5) end, "bad argument #2 to 'GameEvent.SendEvent' (table expected, got number)")
end)

test("GameQueue is a constructible locked queue", function()
  local q = GameQueue.New()
  q:Add(1)
  q:Add("two")
  q:Add({3})
  eq(q.Count, 3)
  eq(q:Get(), 1)
  eq(q:Get(), "two")
  eq(q:Get()[1], 3)
  eq(q.Count, 0)
  raises(function() q:Get() end, "Queue empty.")
  q:Add(nil)
  eq(q.Count, 1)
  eq(q:Get(), nil)
  local other = GameQueue()
  other:Add(true)
  q:Add(false)
  q:Clear()
  eq(q.Count, 0)
  eq(other.Count, 1, "queues are independent")
end)

test("GameManager hosts the managers and takes the scripts' slots", function()
  local gm = GameManager.Instance
  check(rawequal(gm, GameManager.Instance), "one instance")
  eq(GameManager.gameMarName, "GameManager")
  local host = gm.gameManager
  eq(host.name, "GameManager")
  eq(host.isPersistent, true)
  eq(gm.luaMar, nil, "no Lua manager attached here")
  eq(gm.resMar, nil)
  eq(gm.uiMar, nil)
  eq(gm.netCompt, nil)
  eq(gm.GameLog, nil)
  gm:Init() -- nothing registered: attaches nothing
  gm:StartGame()

  local n = 0
  eq(GameManager.sHasInit, false)
  gm:InitKVTSDK(function() n = n + 1 end)
  eq(GameManager.sHasInit, true)
  check(has(TakeLog(), "GameManager Init"), "first call logs")
  gm:InitKVTSDK(function() n = n + 1 end)
  gm:InitKVTSDK()
  eq(n, 2)
  eq(has(TakeLog(), "GameManager Init"), false, "only the first call logs")
  raises(function() gm:InitKVTSDK(function() error("init failed") end) end, "init failed")

  local button = gm:AddOnecComponent("Button")
  eq(button.typeName, "Button")
  check(rawequal(button.gameObject, host), "on the host object")
  eq(gm:AddOnecComponent("Button"), nil, "only once")

  gm.MInitLuaTable = {name = "package_lobby"}
  eq(gm.MInitLuaTable.name, "package_lobby")
  gm.MInitLuaTable = nil
  eq(gm.MInitLuaTable, nil)
  local ran = false
  gm.MInitGcAction = function() ran = true end
  gm.MInitGcAction()
  eq(ran, true)
  gm.sInitDelegate = function() end
  check(gm.sInitDelegate ~= nil, "delegate slot")
end)

test("Multiple holds the host's texts", function()
  eq(Multiple.Inited, false)
  eq(Multiple.GetTextByKey("notice"), "", "empty before InitValueDic")
  Multiple.InitValueDic()
  Multiple.InitValueDic()
  eq(Multiple.Inited, true)
  eq(Multiple.GetTextByKey("weihu_cancle"), "FaceBook")
  eq(Multiple.GetTextByKey("notice"), "Infomation")
  eq(Multiple.GetTextByKey("no_such_key"), "")
  local dic = Multiple.valueDic
  local count = 0
  for _ in pairs(dic) do count = count + 1 end
  eq(count, 37)
  eq(dic.confirm, "Confirm|Confirm")
  dic.confirm = "x|y" -- a copy
  eq(Multiple.GetTextByKey("confirm"), "Confirm")
end)

test("Button listeners run in order and survive a failing one", function()
  local b = SceneObject.Create("Btn"):AddComponent("Button")
  local n = 0
  local first = b:AddListener(function() n = n + 1 end)
  b:AddListener(function() error("listener broke") end)
  b:AddListener(function() n = n + 10 end)
  eq(b.listenerCount, 3)
  eq(b:Click(), true)
  eq(n, 11)
  check(has(TakeLog(), "listener broke"), "the failure is logged")
  b.interactable = false
  eq(b:Click(), false)
  eq(n, 11)
  b.interactable = true
  b:RemoveListener(first)
  b:Click()
  eq(n, 21)
  b:RemoveAllListeners()
  eq(b.listenerCount, 0)
  raises(function() b:AddListener(nil) end, "bad argument #1 to 'Button.AddListener' (function expected, got nil)")
end)

test("UpdateVersion opens the store page and quits", function()
  local o = SceneObject.Create("Update")
  o:SetActive(false)
  local uv = o:AddComponent("UpdateVersion")
  local button = o:AddComponent("Button")
  uv.butConfirm = button
  check(rawequal(uv.butConfirm, button), "button field")
  GameConfig.updateUrl = "https://store.example/app"
  o:SetActive(true)
  button:Click()
  eq(OpenedUrls()[1], "https://store.example/app")
  eq(QuitRequested(), true)
  GameConfig.updateUrl = ""
  uv:OnBtClick()
  eq(#OpenedUrls(), 1, "an empty address is not opened")
end)
