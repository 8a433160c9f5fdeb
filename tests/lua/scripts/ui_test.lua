-- The UI layer as content scripts use it: a small screen built from Lua, driven by injected input and
-- checked through callbacks and a few pixels of the rendered screen. Run by tests/luaexpose; every
-- case starts on a fresh engine; the screen is set to 400 x 300 (SetScreen is a test helper).

-- A rect with its lower-left corner at (x, y) in its parent, w x h.
local function box(name, parent, x, y, w, h)
  local o = SceneObject.Create(name, parent)
  local r = o:EnsureLayoutRect()
  r.anchorMin = Vec2(0, 0); r.anchorMax = Vec2(0, 0); r.pivot = Vec2(0, 0)
  r.sizeDelta = Vec2(w, h); r.anchoredPosition = Vec2(x, y)
  return o
end

local function screen()
  SetScreen(400, 300)
  SceneObject.Create("EventSystem"):AddComponent("EventSystem")
  local canvas = SceneObject.Create("Canvas")
  canvas:AddComponent("Canvas").sortOrder = 0
  return canvas
end

local function near_color(c, r, g, b, a, what)
  near(c.r, r, what .. " r", 0.01); near(c.g, g, what .. " g", 0.01)
  near(c.b, b, what .. " b", 0.01); near(c.a, a, what .. " a", 0.01)
end

test("a button clicked by path runs its listener on the next frame", function()
  local canvas = screen()
  local ok = box("Ok", canvas, 100, 100, 120, 60)
  ok:AddComponent("Image").color = Color(0, 0.5, 0, 1)
  local button = ok:AddComponent("Button")
  local clicks = 0
  button:AddListener(function() clicks = clicks + 1 end)
  EventSystem.Click("Canvas/Ok")
  eq(clicks, 0, "before the input phase")
  Frame()
  eq(clicks, 1, "clicks")
  EventSystem.Click(button)             -- a component names its object too
  EventSystem.Pointer("Down", 5, 5)     -- a press and release elsewhere
  EventSystem.Pointer(PointerKind.Up, 5, 5)
  Frame()
  eq(clicks, 2, "clicks after the second frame")
  raises(function() EventSystem.Click("Canvas/Missing") end, "no active object at 'Canvas/Missing'")
  ok:SetActive(false)
  raises(function() EventSystem.Click(ok) end, "is not on an active canvas")
end)

test("dragging a slider sets its value and moves its fill", function()
  local canvas = screen()
  local bar = box("Bar", canvas, 0, 0, 200, 20)
  bar:AddComponent("Image").color = Color(0.2, 0.2, 0.2, 1)
  local fill = box("Fill", bar, 0, 0, 0, 0)
  fill.layoutRect.anchorMax = Vec2(0, 1)
  local fillImage = fill:AddComponent("Image")
  fillImage.color = Color(1, 1, 0, 1)
  fillImage.raycastTarget = false
  local slider = bar:AddComponent("Slider")
  slider.fillRect = fill.layoutRect
  local values = {}
  slider:AddListener(function(v) values[#values + 1] = v end)
  EventSystem.Drag(Vec2(20, 10), Vec2(150, 10), 4)
  eq(EventSystem.pendingFrames, 5, "queued frames")
  Frame(5)
  near(slider.value, 0.75, "value")
  near(values[#values], 0.75, "last heard value")
  near(fill.layoutRect.anchorMax.x, 0.75, "fill anchor")
  ScreenBuffer.Render()
  near_color(ScreenBuffer.GetPixel(140, 10), 1, 1, 0, 1, "filled part")
  near_color(ScreenBuffer.GetPixel(160, 10), 0.2, 0.2, 0.2, 1, "empty part")
end)

test("pointer listeners hear presses, drags and keys", function()
  local canvas = screen()
  local pad = box("Pad", canvas, 0, 0, 100, 100)
  pad:AddComponent("Image")
  local l = pad:AddComponent("PointerListener")
  local seen = {}
  l.onDown = function(e) seen[#seen + 1] = "down " .. math.floor(e.position.x) end
  l.onBeginDrag = function() seen[#seen + 1] = "begin" end
  l.onEndDrag = function(e) seen[#seen + 1] = "end " .. math.floor(e.position.x) end
  l.onKey = function(code, down) if down then seen[#seen + 1] = "key " .. code end end
  l.onText = function(s) seen[#seen + 1] = "text " .. s end
  EventSystem.Drag(Vec2(10, 10), Vec2(60, 10), 2)
  EventSystem.Key("x")
  EventSystem.Text("ok")
  Frame(3)
  eq(table.concat(seen, ","), "down 10,begin,end 60,key 120,text ok")
end)

test("texts measure their lines and keep rich-text tags out of the layout", function()
  local canvas = screen()
  local label = box("Label", canvas, 0, 0, 150, 100)
  local t = label:AddComponent("Text")
  t.fontSize = 20
  t.text = "<color=#FF0000>red</color> words that wrap"
  check(t.lineCount >= 2, "wrapped into " .. t.lineCount .. " lines")
  check(t.preferredWidth > 150, "one-line width " .. t.preferredWidth)
  eq(#t:GetVertices(), 6 * 16, "six vertices per visible character")
  eq(Text.StripRichText("<b>x</b> <i>open"), "x <i>open")
  t.alignment = TextAnchor.MiddleCenter
  eq(t.alignment, TextAnchor.MiddleCenter)
  raises(function() t.alignment = 12 end, "alignment 12 is not 0..8")
end)

test("a dialog over a dimmed backdrop renders in canvas order", function()
  local game = screen()
  box("Ground", game, 0, 0, 400, 300):AddComponent("Image").color = Color(1, 1, 1, 1)
  local sys = SceneObject.Create("CanvasSys")
  sys:AddComponent("Canvas").sortOrder = 100
  local backdrop = SceneObject.Create("Backdrop", sys)
  local r = backdrop:EnsureLayoutRect()
  r.anchorMin = Vec2(0, 0); r.anchorMax = Vec2(1, 1); r.sizeDelta = Vec2(0, 0)
  backdrop:AddComponent("Image").color = Color(0, 0, 0, 0.6)
  local panel = SceneObject.Create("Panel", sys)
  panel:EnsureLayoutRect().sizeDelta = Vec2(200, 100)
  panel:AddComponent("Image").color = Color(0.9, 0.9, 0.9, 1)
  ScreenBuffer.Render()
  eq(ScreenBuffer.width, 400); eq(ScreenBuffer.height, 300)
  near_color(ScreenBuffer.GetPixel(10, 10), 0.4, 0.4, 0.4, 1, "dimmed ground")
  near_color(ScreenBuffer.GetPixel(200, 150), 0.9, 0.9, 0.9, 1, "centred panel")
  near_color(ScreenBuffer.GetPixel(99, 150), 0.4, 0.4, 0.4, 1, "left of the panel")
  eq(EventSystem.RaycastAt(Vec2(200, 150)), panel, "the panel is in front")
  local rect = EventSystem.ScreenRectOf(panel)
  eq(rect.x, 100); eq(rect.y, 100); eq(rect.width, 200)
  raises(function() Screen.Capture("/nonexistent/folder/shot.png") end, "Screen.Capture: cannot write")
  Screen.Capture(TEST_DIR .. "/shot.png")
  check(io.open(TEST_DIR .. "/shot.png", "rb") ~= nil, "the picture was written")
end)

test("tweens animate values with callbacks and stop when killed", function()
  local canvas = screen()
  local o = box("Moving", canvas, 0, 0, 10, 10)
  local img = o:AddComponent("Image")
  local seen, done = nil, 0
  Tween.Float(0, 10, 1, function(v) seen = v end):SetEase("Linear"):OnComplete(function() done = done + 1 end)
  Tween.AnchoredPosition(o.layoutRect, Vec2(100, 0), 1):SetDelay(0.5)
  local seq = Tween.Sequence()
  seq:Append(Tween.AlphaOf(img, 0, 0.5)):AppendCallback(function() done = done + 10 end)
  Frame(2, 0.25)
  near(seen, 5, "half-way")
  eq(o.layoutRect.anchoredPosition.x, 0, "still in its delay")
  eq(done, 10, "the sequence's callback ran")
  Frame(2, 0.25)
  eq(done, 11, "the float tween completed")
  eq(Tween.Kill(o.layoutRect, true), 1, "killed with completion")
  eq(o.layoutRect.anchoredPosition.x, 100, "jumped to the end")
  eq(Tween.playingCount, 0)
  raises(function() Tween.Float(0, 1, 1, function() end):SetEase("Wobble") end, "unknown ease 'Wobble'")
end)
