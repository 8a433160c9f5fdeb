-- Drives LuaComponent, Util.GetMyData and GameLog the way content scripts do. The test wrote the
-- classes ui/Panel (every event) and ui/Slot (no Start) and attached the log forwarder. Returns "ok"
-- when every check held (a failed check raises with its description) and leaves Leftover() for the
-- test to call after the next frame.
local function check(condition, what)
    if not condition then error("check failed: " .. what, 2) end
end
local Recorder = require("test.Recorder")

-- Adding and finding; the fields the host sets on the Lua object.
local go = SceneObject.Create("Window")
local panel = LuaComponent.AddLuaComponent(go, "ui/Panel.lua")
check(panel ~= nil and panel.className == "Panel", "AddLuaComponent returns the Lua object")
check(panel.gameObject == go and panel.transform == go.transform, "gameObject and transform")
local comp = panel.cshap
check(comp.m_LuaScriptFile == "ui/Panel.lua" and comp.m_LuaScriptFileInner == "ui.Panel", "the names")
check(comp.m_gameObj == go and comp.LuaModule == panel, "m_gameObj and LuaModule")
check(go:GetComponent("LuaComponent") == comp, "the component by its type name")
check(LuaComponent.GetLuaComponent(go) == panel, "GetLuaComponent without a name")
check(LuaComponent.GetLuaComponent(go, "ui.Panel.lua") == panel, "GetLuaComponent by name")
check(LuaComponent.GetLuaComponent(go, "UI.Panel") == nil, "names are case-sensitive")
check(LuaComponent.GetLuaComponent(nil) == nil, "a missing object has none")
check(LuaComponent.GetLuaComponents(go, "ui.Slot") == nil, "GetLuaComponents of none is nil")
check(not pcall(function() comp.LuaModule = {} end), "LuaModule is read-only")

-- Forwarded calls and messages.
comp:CallLuaFunction("OnClick", {"a", 2})
check(panel.last.OnClick[1] == "a" and panel.last.OnClick[2] == 2, "CallLuaFunction passes the array")
check(comp:CallLuaMethod("OnClick", {"b"}) == nil and panel.last.OnClick[1] == "a", "CallLuaMethod calls nothing")
comp:CallLuaFunction("NoSuchFunction", {})
check(go:SendMessage("OnPress"), "a message is handled")
check(panel.last.OnPress[1] == panel and panel.last.OnPress[2] == go, "messages pass the object and its owner")
local other = SceneObject.Create("Stone")
go:SendMessage("OnTriggerEnter", other)
check(panel.last.OnTriggerEnter[2] == other, "OnTriggerEnter passes the other object")
go:SendMessage("OnDrop", other)
check(panel.last.OnDrop[2] == go and panel.last.OnDrop[3] == other, "OnDrop passes the dropped object")

-- Two of one class; the removal happens at the end of the frame.
local slotA = LuaComponent.AddLuaComponent(go, "ui/Slot")
local slotB = LuaComponent.AddLuaComponent(go, "ui.Slot")
local slots = LuaComponent.GetLuaComponents(go, "ui/Slot")
check(#slots == 2 and slots[1] == slotA and slots[2] == slotB, "GetLuaComponents in component order")
LuaComponent.RemoveLuaComponent(go, "ui/Slot")

-- An inactive object gets its Lua object when it becomes active.
local hidden = SceneObject.Create("Hidden")
hidden:SetActive(false)
check(LuaComponent.AddLuaComponent(hidden, "ui/Panel") == nil, "nothing on an inactive object")
Recorder.Clear()
hidden:SetActive(true)
check(Recorder.Text() == "Panel:Awake Panel:OnEnable", "activation creates it: " .. Recorder.Text())
local late = LuaComponent.GetLuaComponent(hidden)

-- A destroyed object.
local gone = SceneObject.Create("Gone")
local goneObject = LuaComponent.AddLuaComponent(gone, "ui/Panel")
Object.DestroyImmediate(gone)
check(goneObject.last.OnDestroy ~= nil, "destroying the object destroys its components")
check(LuaComponent.GetLuaComponent(gone) == nil, "a destroyed object has none")
check(not pcall(LuaComponent.AddLuaComponent, gone, "ui/Panel"), "AddLuaComponent needs a live object")

-- The user-data bridge.
CSharpGetMyData = {id = 42, GetPlayerId = function(self) return self.id end, GetName = function() return "Ann" end}
check(Util.GetMyData() == CSharpGetMyData, "GetMyData gives back the scripts' table")
CSharpGetMyData.GetName = "Ann"
local ok, err = pcall(Util.GetMyData)
check(not ok and err:find("no such function GetName", 1, true), "GetName must be a function")
CSharpGetMyData = nil

-- The log forwarder.
local log = GameManager.Instance.GameLog
check(log ~= nil, "the host carries the forwarder")
log:ClearLog()
check(#log.errorLog == 0, "ClearLog empties the list")
local events, argc = 0, nil
GameEvent.RegisterEvent("component_test", GameEventType.G_GameLog, function(...)
    events = events + 1
    argc = select("#", ...)
    Log.Error("logged by the handler")  -- reaches the log, never the forwarder again
end)
Log.Warning("just a warning")
Log.Info("just information")
check(#log.errorLog == 0 and events == 0, "warnings and information are not captured")
Log.Error("first failure")
Log.Exception("second failure", "at somewhere")
check(events == 2 and argc == 0 and #log.errorLog == 2, "one event without arguments per captured entry")
local entry = log.errorLog[2]
check(entry.condition == "second failure" and entry.stacktrace == "at somewhere", "GameLogData text fields")
check(entry.type == LogLevel.Exception and entry.type == 4 and log.errorLog[1].type == 0, "GameLogData.type")
log:ClearLog()
Log.Error("after the clear")
check(#log.errorLog == 1 and log.errorLog[1].condition == "after the clear", "a new list after ClearLog")
log:ClearLog()
GameEvent.RemoveEvent("component_test")

function Leftover()
    local left = LuaComponent.GetLuaComponents(go, "ui.Slot")
    check(#left == 1 and left[1] == slotB, "RemoveLuaComponent destroyed only the first")
    check(slotA.last.OnDestroy ~= nil and slotB.last.OnDestroy == nil, "the removed one saw OnDestroy")
    check(late.last.Start ~= nil, "Start came on the frame after activation")
    Object.DestroyImmediate(go)
    Object.DestroyImmediate(hidden)
    Object.DestroyImmediate(other)
    return "ok"
end

return "ok"
