-- The content's layout and list components as scripts use them: safe-area fits, a recycling list on
-- a scroll view dragged by injected pointer input, and the item pool. Run by tests/luaexpose; every
-- case starts on a fresh engine.

local function box(name, parent, x, y, w, h)
  local o = SceneObject.Create(name, parent)
  local r = o:EnsureLayoutRect()
  r.anchorMin = Vec2(0, 0); r.anchorMax = Vec2(0, 0); r.pivot = Vec2(0, 0)
  r.sizeDelta = Vec2(w, h); r.anchoredPosition = Vec2(x, y)
  return o
end

test("a safe-area view fits its areas and fits again when the resolution changes", function()
  Screen.SetResolution(1536, 2048)
  local root = box("Root", nil, 0, 0, 1536, 2048)
  local area = box("Area", root, 0, 0, 10, 10)
  local view = root:AddComponent("SafeAreaView")
  view.areas = {area:EnsureLayoutRect()}
  view:Fit()
  near(view.scale, 0.8333333, "letterboxed", 1e-5)
  near(area:EnsureLayoutRect().size.y, 1872, "height at the lowest ratio", 0.01)
  Screen.SetResolution(1080, 1920)
  Frame()
  check(has(TakeLog(), "Screen resolution changes to: 1080x1920"), "logged")
  near(area:EnsureLayoutRect().size.y, 2080, "fitted again", 0.01)
  eq(view.lastWidth, 1080)
  Screen.SetResolution(1200, 1600)
  local pinned = box("Pinned", root, 0, 0, 10, 10)
  local scale = pinned:AddComponent("ScaleToPin")
  near(pinned:EnsureLayoutRect().scale.x, 1.3333333, "16:9 over 4:3", 1e-5)
  Screen.SetResolution(1080, 1920)
  scale.enabled = false
  scale.enabled = true
  near(pinned:EnsureLayoutRect().scale.x, 1, "applied again on enabling", 1e-5)
end)

-- A 200 x 300 window at (100, 0) with a scroll view, and a vertical list of 50 rows 100 high whose
-- items come from the pool.
local function list()
  SceneObject.Create("EventSystem"):AddComponent("EventSystem")
  local canvas = SceneObject.Create("Canvas")
  canvas:AddComponent("Canvas")
  local window = box("Window", canvas, 100, 0, 200, 300)
  window:AddComponent("Image").color = Color(1, 1, 1, 1)
  local content = SceneObject.Create("Content", window)
  local r = content:EnsureLayoutRect()
  r.anchorMin = Vec2(0.5, 1); r.anchorMax = Vec2(0.5, 1); r.pivot = Vec2(0.5, 1)
  r.sizeDelta = Vec2(200, 0); r.anchoredPosition = Vec2(0, 0)
  local scroll = window:AddComponent("ScrollView")
  scroll.content = r
  scroll.horizontal = false
  content:SetActive(false)  -- the list wakes once it is configured
  local view = content:AddComponent("LoopScrollView")
  local prefab = SceneObject.Create("Row")
  prefab:EnsureLayoutRect().sizeDelta = Vec2(200, 100)
  local filled = {}
  content:SetActive(true)
  view = content:GetComponent("LoopScrollView")
  view.CellSize = Vec2(200, 100)
  view.axis = 1
  view.scrollRect = scroll
  view.itemForRowAtIndexPath = function(owner, index)
    local row = LoopScrollResourceManager.Instance:GetObjectFromPool(prefab, true, 4)
    row:SetParent(owner, false)
    local item = row:GetComponent("ListItemBase") or row:AddComponent("ListItemBase")
    item.OnUpdateDataHandler = function(i, it) filled[#filled + 1] = i end
    return item
  end
  return view, scroll, r, filled
end

local function visible(view)
  local out = {}
  for _, d in ipairs(view:GetOverlapDraw()) do out[#out + 1] = d.Index end
  return table.concat(out, ",")
end

test("dragging the list scrolls its content and refills recycled items", function()
  local view, scroll, content, filled = list()
  view:InitScrollView(0)
  scroll:AddValueChangedListener(function() end)
  view:FreshData(50)
  eq(#view:GetItemList(), 4, "1 x (ceil(300 / 100) + 1) items")
  eq(visible(view), "0")
  EventSystem.Drag(Vec2(150, 100), Vec2(150, 250), 5)
  Frame(6)
  -- The drag begins past the threshold, on the second step: the first 30 pixels do not move it.
  check(content.anchoredPosition.y >= 115, "dragged up, got " .. content.anchoredPosition.y)
  check(scroll.velocity.y > 0, "inertia after the release")
  local before = content.anchoredPosition.y
  Frame(10)
  check(content.anchoredPosition.y > before, "the content glides on")
  scroll:StopMovement()
  check(#filled >= 2, "entries that came into view were filled")
  for _, item in ipairs(view:GetItemList()) do
    if item.DRect then
      near(item.gameObject:EnsureLayoutRect().anchoredPosition.y, 0.5 - 100 * item.DRect.Index, "placed at its entry", 1e-3)
    end
  end
  raises(function() view:LocateRenderItemAtIndex(50, 0) end, "Locate Index Error 50")
end)

test("the pool reuses returned objects", function()
  local prefab = SceneObject.Create("Chapter")
  local m = LoopScrollResourceManager.Instance
  m:InitPool(prefab, 0, PoolInflationType.INCREMENT)
  local pool = m:FindPool("Chapter")
  eq(pool.idleCount, 2)
  local a = m:GetObjectFromPool(prefab)
  local b = m:GetObjectFromPool(prefab)
  eq(pool.idleCount, 1)
  m:ReturnObjectToPool(a)
  eq(pool.idleCount, 2)
  check(not a.active, "hidden in the pool")
  eq(a:GetComponent("PoolObject").poolName, "Chapter")
  check(m:GetObjectFromPool(prefab) == a, "the last returned comes out first")
end)

-- A 600 x 200 carousel at the lower-left corner: three 200-wide cards in a horizontal layout with
-- spacing 20 on a content object the scroll view moves.
local function carousel(kind)
  SceneObject.Create("EventSystem"):AddComponent("EventSystem")
  local canvas = SceneObject.Create("Canvas")
  canvas:AddComponent("Canvas")
  local view = box("Carousel", canvas, 300, 100, 600, 200)
  view:EnsureLayoutRect().pivot = Vec2(0.5, 0.5)  -- the card positions are measured from the centre
  view:AddComponent("Image").color = Color(0.2, 0.2, 0.2, 1)
  local content = SceneObject.Create("Content", view)
  local r = content:EnsureLayoutRect()
  r.sizeDelta = Vec2(640, 200); r.anchoredPosition = Vec2(0, 0)
  content:AddComponent("HorizontalLayoutGroup").spacing = 20
  for _, name in ipairs({"A", "B", "C"}) do
    SceneObject.Create(name, content):EnsureLayoutRect().sizeDelta = Vec2(200, 200)
  end
  local scroll = view:AddComponent(kind or "ScrollView")
  scroll.content = r
  scroll.vertical = false
  return view, scroll, r
end

test("a flung carousel settles on the nearest card and scales it up", function()
  local view, scroll, content = carousel()
  local center = view:AddComponent("TweenCenterOnChild")
  center:Init()
  local positions = {}
  for i, p in ipairs(center._childrenPos) do positions[i] = string.format("%g", p) end
  eq(table.concat(positions, ","), "200,-20,-240")
  center:CenterOn(1)
  eq(content.anchoredPosition.x, 200, "the first call jumps")
  -- 450 pixels in four steps; the drag begins past the threshold, so the content moves by 337.5.
  EventSystem.Drag(Vec2(550, 100), Vec2(100, 100), 4)
  Frame(5)
  Frame(30)
  eq(center._curCenterChildIndex, 2, "at -137.5 the nearest is C")
  near(content.anchoredPosition.x, -240, "tweened onto C", 1e-3)
  eq(center.CurCenterChildItem.name, "C")
  near(view:Find("Content/C").transform.scale.x, 1, "centred card at full size", 1e-4)
  near(view:Find("Content/A").transform.scale.x, 0.9, "the others smaller", 1e-4)
end)

test("an expansion scroll view stops gliding after its inertia time and says so once", function()
  local view, scroll, content = carousel("ScrollRectExpansion")
  scroll.movementType = MovementType.Unrestricted
  local stops = 0
  scroll.stopScrollCallback = function(o) stops = stops + 1 end
  local seen = {}
  local helper = view:AddComponent("UIDragHelper")
  helper.onDragStart = function(o) seen[#seen + 1] = "start " .. o.name end
  helper.onDragEnd = function(o) seen[#seen + 1] = "end " .. o.name end
  EventSystem.Drag(Vec2(500, 100), Vec2(300, 100), 4)
  Frame(5)
  eq(table.concat(seen, ";"), "start Carousel;end Carousel")
  Frame(60)
  local stopped = content.anchoredPosition.x
  Frame(10)
  eq(content.anchoredPosition.x, stopped, "no movement after the cut-off")
  eq(stops, 1)
end)

test("a frame animation plays its sprites at their own size", function()
  local tex = Texture(32, 8)
  local o = box("Spark", nil, 0, 0, 4, 4)
  o:AddComponent("Image")
  local anim = o:AddComponent("FrameAnimation")
  anim.sprite_frame = {Sprite.Create(tex, Rect(0, 0, 8, 8), Vec2(0.5, 0.5)), Sprite.Create(tex, Rect(8, 0, 16, 8), Vec2(0.5, 0.5))}
  anim.duration = 0.125
  anim.isNativeSize = true
  anim.isDestroy = false
  anim:Play()
  check(anim.is_playing, "playing")
  Frame(1, 0.125)
  eq(o:EnsureLayoutRect().sizeDelta.x, 16, "frame 1 at its own size")
  Frame(1, 0.125)
  check(not anim.is_playing, "a single run ends after the last frame")
end)
