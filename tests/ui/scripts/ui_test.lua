-- The UI manager and its dialogs as content scripts use them. Frames(n) lets n frames of a quarter
-- second pass; injected input is delivered in the next frame.

local ui = CSUIManager.Instance

local function dialog(name) return ui.UI_RootUp:Find(name) end
local function textAt(root, path) return root:Find(path):GetComponent("Text").text end

test("a confirm dialog answers a click on its confirm button", function()
  local ran = {}
  ui:OpenConfirCancleDialog("Leave the story?", function() ran[#ran + 1] = "confirm" end,
                            function() ran[#ran + 1] = "cancel" end, "", "", "")
  local d = dialog("MessageDialog")
  check(d ~= nil, "the dialog is on the system canvas")
  eq(textAt(d, "Panel/Msg"), "Leave the story?", "message")
  eq(textAt(d, "Panel/BtnConfire/Text"), "Confirm", "confirm label")
  Frames(1)
  EventSystem.Click(d:Find("Panel/BtnConfire"))
  Frames(1)
  eq(table.concat(ran, ","), "confirm", "actions run")
  eq(dialog("MessageDialog"), nil, "the dialog is gone")
end)

test("the backdrop swallows clicks meant for the screen below it", function()
  local below = 0
  ui:OpenUI("Screens/Below", "", {})
  local screen = ui.ls_AllOpenUI[1].UIobj
  screen:GetComponent("Button"):AddListener(function() below = below + 1 end)
  EventSystem.Pointer("Down", 40, 40); EventSystem.Pointer("Up", 40, 40)
  Frames(1)
  eq(below, 1, "a click reaches the screen while no dialog is up")

  local oks = 0
  ui:OpenOKDialog("Saved", function() oks = oks + 1 end)
  Frames(1)  -- the dialog's first frame gives it the backdrop
  local d = dialog("MessageDialog")
  eq(d:GetChild(0).name, "mask", "backdrop first")
  local mask = d:GetChild(0):GetComponent("Image")
  near(mask.color.a, 0.5, "backdrop opacity")
  eq(mask.color.r, 0, "backdrop colour")
  EventSystem.Pointer("Down", 40, 40); EventSystem.Pointer("Up", 40, 40)
  Frames(1)
  eq(below, 1, "the screen below got nothing")
  eq(oks, 0, "the backdrop has no action")
  check(dialog("MessageDialog") ~= nil, "the dialog stays")
  EventSystem.Click(d:Find("Panel/BtnOk"))
  Frames(1)
  eq(oks, 1, "OK ran")
  ui:CloseUI("Screens/Below")
end)

test("screens open once per name and keep their parameters", function()
  ui:OpenUI("Screens/Below", "", {3, "tab"})
  ui:OpenUI("Screens/Below")
  ui:OpenUI("")
  eq(#ui.ls_AllOpenUI, 1, "one entry")
  local info = ui.ls_AllOpenUI[1]
  eq(info.UIname, "Screens/Below")
  eq(info.Abname, "")
  eq(info.UIparams[1], 3)
  eq(info.UIparams[2], "tab")
  eq(info.UIobj.name, "Below")
  eq(#ui.ls_StackOpenUI, 0, "nothing waits")
  ui:CloseUI("Screens/Below")
  eq(#ui.ls_AllOpenUI, 0, "closed")
end)

test("a dialog filled by script from a record", function()
  local copy = ui:AddChild(ui.UI_RootUp, ResouseManager.LoadFromRes("Prefab/MessageDialog"), 0)
  local md = copy:GetComponent("MessageDialog")
  local d = MsgData()
  d.titleKey, d.msgKey, d.OkKey, d.MsgType = "UpdateNotice", "New stories are ready", "continue", 1
  local ran = false
  d.action = function() ran = true end
  md:InitDialog(d)
  eq(md.text_title.text, "Update Notice")
  eq(md.text_ok.text, "Continue")
  eq(md.data.msgKey, "New stories are ready")
  check(not md.btn_confire.gameObject.activeSelf, "confirm hidden")
  md:OKBtnClick()
  check(ran, "OK ran the action")
  eq(dialog("MessageDialog"), nil, "OK closed it")

  local m = MsgData_M()
  eq(m.MsgType, 1, "default type")
  ui:OpenUpdataDialog("Please update", nil, nil, "", "", "", 2)
  local fu = dialog("ForcedUpdating"):GetComponent("ForcedUpdating")
  eq(fu.data.MsgType, 2)
  check(fu.keFu ~= nil, "customer service button")
  fu:CancleBtnClick()
  eq(dialog("ForcedUpdating"), nil)
end)

test("the maintenance dialog from a script's record", function()
  GameConfig.maintain = {maintainOpen = 1, maintainStartTime = NOW_MILLIS - 60000,
                         maintainEndTime = NOW_MILLIS + 90000, maintainMsg = ""}
  local refreshed = 0
  ui:RefreshWeiHu(GameConfig.maintain, function() refreshed = refreshed + 1 end)
  local w = ui.weihu
  check(w ~= nil and w.isWeiHu, "counting down")
  eq(w.totalSeconds, 90)
  eq(w.text_cdTime.text, "Maintenance countdown: <color=green>1m30s</color>")
  EventSystem.Click(ui.weihuObj:Find("Panel/BtnConfire"))
  Frames(1)
  eq(refreshed, 1, "confirm ran")
  check(ui.weihuObj ~= nil, "the dialog stays")
  ui:RefreshWeiHu(GameConfig.maintain, nil)
  eq(ui.UI_RootUp.childCount, 1, "still one dialog")
  Frames(4 * 90)
  eq(ui.weihu, nil, "closed at the end")
  eq(WeihuFinished(), 1, "one finish event")
end)

test("a maintenance record may be a plain table", function()
  ui:RefreshWeiHu({maintainOpen = 1, maintainStartTime = NOW_MILLIS - 1000, maintainEndTime = NOW_MILLIS + 30000}, nil)
  local w = ui.weihu
  check(w ~= nil and w.isWeiHu, "counting down on the record given")
  eq(w.totalSeconds, 30)
  raises(function() w:Refresh({maintainOpen = "yes"}) end, "field 'maintainOpen'")
  w:Refresh({maintainOpen = 0})
  eq(ui.weihu, nil, "closed")
  eq(WeihuFinished(), 1)
end)

test("prompt and network-error popup", function()
  eq(SysPrompt.timeout, 5)
  SysPrompt.ShowSysPrompt("Copied")
  Frames(1)
  check(SysPrompt.sysObj ~= nil, "the prompt shows")
  eq(textAt(SysPrompt.sysObj, "Bg/Text"), "Copied")
  SysPrompt.HideSysPrompt()
  eq(SysPrompt.sysObj, nil, "hidden")

  local tries = {}
  NetWorkError.ShowNetWorkError("Network error", function() tries[#tries + 1] = "a" end)
  Frames(1)
  NetWorkError.ShowNetWorkError("Network error", function() tries[#tries + 1] = "b" end)
  EventSystem.Click(NetWorkError.sysObj:Find("Panel/Button"))
  Frames(1)
  eq(table.concat(tries, ","), "a,b", "every action, in order")
  eq(NetWorkError.sysObj, nil, "the popup went")
end)
