-- Text input and visual effects as scripts use them: fields from the factory clicked, typed into and
-- drag-selected through injected input, a field that grows with its lines, and a flipped picture and
-- spaced text checked in the rendered pixels. Run by tests/luaexpose; every case starts on a fresh
-- engine.

local function screen()
  SetScreen(800, 600)
  SceneObject.Create("EventSystem"):AddComponent("EventSystem")
  local canvas = SceneObject.Create("Canvas")
  canvas:AddComponent("Canvas")
  return canvas
end

-- A field of the factory, w x h at the screen's centre, with every event written into `events`.
local function field(canvas, extended, w, h, events)
  local o = extended and InputControlsFactory.CreateInputFieldEx(canvas) or InputControlsFactory.CreateInputField(canvas)
  o:EnsureLayoutRect().sizeDelta = Vec2(w, h)
  local f = o:GetComponent(extended and "InputFieldEx" or "InputField")
  f.textComponent.fontSize = 20
  for _, name in ipairs({"onValueChanged", "onEndEdit", "onSubmit", "onSelect", "onDeselect"}) do
    f[name] = function(text) events[#events + 1] = name .. ":" .. text end
  end
  return o, f
end

local function press(key, times)
  for _ = 1, times or 1 do
    EventSystem.Key(key, true)
    EventSystem.Key(key, false)
  end
  Frame()
end

local function chord(held, key)
  EventSystem.Key(held, true)
  EventSystem.Key(key, true)
  EventSystem.Key(key, false)
  EventSystem.Key(held, false)
  Frame()
end

test("a field takes a click, typed text, shift-selection, the clipboard and Return", function()
  local canvas = screen()
  local events = {}
  local o, f = field(canvas, false, 400, 40, events)
  check(f.placeholder.enabled, "the placeholder shows while the field is empty")
  EventSystem.Click(o)
  Frame()
  check(f.isFocused, "focused by the click")
  EventSystem.Text("hello world")
  Frame()
  eq(f.text, "hello world")
  eq(f.caretPosition, 11)
  check(not f.placeholder.enabled, "the placeholder hides")
  EventSystem.Key(KeyCode.LeftShift, true)
  press(KeyCode.LeftArrow, 5)
  EventSystem.Key(KeyCode.LeftShift, false)
  eq(f.selectedText, "world")
  chord(KeyCode.LeftControl, "x")
  eq(Clipboard.text, "world")
  press(KeyCode.Home)
  chord(KeyCode.LeftControl, "v")
  eq(f.text, "worldhello ")
  press(KeyCode.Return)
  check(not f.isFocused, "Return ends a single-line edit")
  eq(table.concat(events, "|"), "onSelect:|onValueChanged:hello world|onValueChanged:hello |onValueChanged:worldhello |" ..
     "onSubmit:worldhello |onEndEdit:worldhello |onDeselect:worldhello ")
end)

test("dragging across the text selects it and a double press selects one word", function()
  local canvas = screen()
  local o, f = field(canvas, false, 400, 40, {})
  f.text = "alpha beta gamma"
  EventSystem.Click(o)
  Frame()
  local r = EventSystem.ScreenRectOf(f.textComponent)
  local y = r.y + r.height - 10
  EventSystem.Drag(Vec2(r.x + 1, y), Vec2(r.x + 390, y), 4)
  Frame(6)
  eq(f.selectedText, "alpha beta gamma")
  local x = r.x + 70  -- inside "beta" at 20 px
  for _ = 1, 2 do
    EventSystem.Pointer("Down", x, y)
    EventSystem.Pointer("Up", x, y)
    Frame()
  end
  eq(f.selectedText, "beta")
end)

test("content types validate and mask; the composition shows until it is committed", function()
  local canvas = screen()
  local o, f = field(canvas, false, 400, 40, {})
  f.contentType = InputField.ContentType.Pin
  EventSystem.Click(o)
  Frame()
  EventSystem.Text("12a34")
  Frame()
  eq(f.text, "1234")
  eq(f.textComponent.text, "****")
  f.contentType = InputField.ContentType.Standard
  f.text = "ab"
  Keyboard.compositionString = "ni"
  Frame()
  eq(f.displayText, "abni")
  eq(f.text, "ab")
  Keyboard.compositionString = ""
  EventSystem.Text("\u{4F60}")
  Frame()
  eq(f.text, "ab\u{4F60}")
end)

test("an extended multi-line field grows with its lines, shrinks again and logs its line count", function()
  local canvas = screen()
  local o, f = field(canvas, true, 300, 40, {})
  f.AdaptType = RectAdaptType.AdaptHeight
  f.lineType = InputField.LineType.MultiLineNewline
  local rect = o:EnsureLayoutRect()
  EventSystem.Click(o)
  Frame()
  eq(rect.sizeDelta.y, 40, "no line: the height stays")
  TakeLog()
  EventSystem.Text("a")
  press(KeyCode.Return)
  EventSystem.Text("b")
  press(KeyCode.Return)
  EventSystem.Text("c")
  Frame()
  eq(f.lineCount, 3)
  local three = rect.sizeDelta.y
  near(three, f.preferredHeight, "three lines high")
  check(three > 40, "grown")
  check(has(TakeLog(), "UpdateLabel                      lineCount          3"), "line count logged")
  eq(f.scrollOffset.y, 0, "the field grows instead of scrolling")
  press(KeyCode.Backspace, 2)
  eq(f.text, "a\nb")
  check(rect.sizeDelta.y < three, "shrunk")
  near(rect.sizeDelta.y, f.preferredHeight, "two lines high")
end)

test("a fixed multi-line field scrolls its text to keep the caret in view", function()
  local canvas = screen()
  local o, f = field(canvas, true, 300, 60, {})
  f.lineType = InputField.LineType.MultiLineNewline
  eq(f.AdaptType, RectAdaptType.Scroll)
  EventSystem.Click(o)
  Frame()
  EventSystem.Text("one\ntwo\nthree\nfour")
  Frame(2)
  check(f.scrollOffset.y > 0, "scrolled")
  eq(o:EnsureLayoutRect().sizeDelta.y, 60)
end)

test("a flipped picture and spaced text show in the rendered pixels", function()
  SetScreen(200, 100)
  local canvas = SceneObject.Create("Canvas")
  canvas:AddComponent("Canvas")
  local tex = Texture(2, 1)
  tex:SetPixel(0, 0, Color(1, 0, 0, 1))
  tex:SetPixel(1, 0, Color(0, 0, 1, 1))
  local pic = SceneObject.Create("Picture", canvas)
  pic:EnsureLayoutRect().sizeDelta = Vec2(100, 50)
  local flip = pic:AddComponent("ImageFlip")
  flip.sprite = Sprite.Create(tex, Rect(0, 0, 2, 1), Vec2(0.5, 0.5))
  ScreenBuffer.Render()
  eq(ScreenBuffer.GetPixel(60, 50).r, 1, "red on the left")
  flip.FlipHorizontal = true
  ScreenBuffer.Render()
  eq(ScreenBuffer.GetPixel(60, 50).b, 1, "blue on the left once flipped")
  eq(ScreenBuffer.GetPixel(140, 50).r, 1, "red on the right")
  pic:SetActive(false)

  local label = SceneObject.Create("Label", canvas)
  label:EnsureLayoutRect().sizeDelta = Vec2(200, 100)
  local text = label:AddComponent("Text")
  text.text = "ll"
  local spacing = label:AddComponent("TextSpacing")
  eq(spacing._textSpacing, 1)
  local function rightmost()
    ScreenBuffer.Render()
    local right = -1
    for y = 0, 99 do
      for x = 0, 199 do
        if ScreenBuffer.GetPixel(x, y).r > 0.5 and x > right then right = x end
      end
    end
    return right
  end
  spacing._textSpacing = 0
  local plain = rightmost()
  spacing._textSpacing = 20
  eq(rightmost(), plain + 20, "the second letter moves by the spacing")
end)

test("the scene wave copies through without a supported shader and feeds its material otherwise", function()
  local src = Texture(2, 1)
  src:SetPixel(0, 0, Color(1, 0, 0, 1))
  local cam = SceneObject.Create("Camera")
  local wave = cam:AddComponent("SceneWaveEffect")
  near(wave.uvScale, 0.15, "uvScale")
  local dest = Texture(2, 1)
  wave:OnRenderImage(src, dest)
  eq(dest:GetPixel(0, 0), Color(1, 0, 0, 1), "copied")
  eq(wave._Material, nil, "no shader, no material")
  wave.shader = Shader("Hidden/SceneWave", false)
  eq(wave._Material, nil, "an unsupported shader makes none")
  wave.shader = Shader("Hidden/SceneWave")
  local noise = Texture(4, 4)
  wave.noiseTexure = noise
  wave.noiseTimeScale = 2
  wave:OnRenderImage(src, dest)
  local m = wave._Material
  near(m:GetFloat("_UVScale"), 0.15, "_UVScale")
  eq(m:GetFloat("_NoiseTimeScale"), 2)
  eq(m:GetTexture("_NoiseTex"), noise)
  eq(m.hideFlags, HideFlags.DontSave)
  wave.enabled = false
  raises(function() return m.hideFlags end, "destroyed")

  SetScreen(1080, 2400)
  local root = SceneObject.Create("Effects")
  local spark = SceneObject.Create("Spark", root)
  spark:AddComponent("ParticleSystem")
  local scale = root:AddComponent("UIParticleScale")
  eq(#scale.scaleDatas, 1)
  Frame()
  near(spark.transform.scale.x, 0.8, "narrow screen")
  SetScreen(1080, 1920)
  scale:Apply()
  near(spark.transform.scale.x, 1, "restored")
end)

test("the factory's button, scroll bar and dropdown come with their parts", function()
  local canvas = screen()
  local button = InputControlsFactory.CreateButton(canvas)
  local clicks = 0
  button:GetComponent("Button"):AddListener(function() clicks = clicks + 1 end)
  EventSystem.Click(button)
  Frame()
  eq(clicks, 1)
  eq(button:Find("Text"):GetComponent("Text").text, "Button")
  local bar = InputControlsFactory.CreateScrollbar(canvas):GetComponent("Scrollbar")
  bar.size = 0.5
  bar.value = 1
  near(bar.handleRect.anchorMax.y, 0.5, "the handle at the end")
  button:SetActive(false)
  local dropdown = InputControlsFactory.CreateDropdown(canvas)
  check(not dropdown:Find("Template").active, "the template waits inactive")
  local dd = dropdown:GetComponent("Dropdown")
  dd.options = {"Day", "Night"}
  dd:RefreshShownValue()
  local picked
  dd.onValueChanged = function(v) picked = v end
  EventSystem.Click(dropdown)
  Frame()
  check(dd.isExpanded, "shown")
  local items = dd:GetItems()
  eq(#items, 2)
  EventSystem.Click(items[2])
  Frame()
  eq(picked, 1)
  eq(dropdown:Find("Label"):GetComponent("Text").text, "Night")
  check(not dd.isExpanded, "hidden again")
end)
