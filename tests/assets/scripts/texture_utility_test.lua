-- TextureUtility as content scripts use it. TEST_DIR holds pics/quad.png (4x2: top row red, green,
-- blue, white); ShotHost() gives the screenshot tasks a host and puts an 8x6 frame on the screen
-- (left half red, right half blue).

local function solid(w, h, color)
  local t = Texture(w, h)
  t:Fill(color)
  return t
end

test("resizes in place, by nearest pixel or bilinear", function()
  local t = TextureUtility.LoadTexture(TEST_DIR .. "/pics/quad.png")
  eq(t.width, 4)
  TextureUtility.ScalePoint(t, 2, 1)
  eq(t.width, 2)
  eq(t.height, 1)
  local b = solid(6, 6, Color(0.2, 0.4, 0.6, 1))
  TextureUtility.ScaleBilinear(b, 3, 2)
  eq(b.width * b.height, 6)
  check(math.abs(b:GetPixel(2, 1).g - 0.4) < 1e-6, "a flat texture stays flat")
  raises(function() TextureUtility.ScaleBilinear(b, 0, 2) end, "target size 0x2")
  eq(TextureUtility.LoadTexture(TEST_DIR .. "/pics/none.png"), nil)
end)

test("filters return new textures and leave the source alone", function()
  local src = solid(5, 5, Color(0.25, 0.5, 0.75, 0.5))
  eq(TextureUtility.SetNegative(src):GetPixel(0, 0), Color(0.75, 0.5, 0.25, 1))
  eq(TextureUtility.SetGrayscale(src):GetPixel(4, 4), Color(0.5, 0.5, 0.5, 1))
  eq(TextureUtility.SetSepia(src):GetPixel(1, 1).a, 0.5, "sepia keeps alpha")
  eq(TextureUtility.SetPixelate(src, 2):GetPixel(4, 4), src:GetPixel(4, 4))
  eq(TextureUtility.SetRelief(src):GetPixel(4, 4), Color(0, 0, 0, 0), "last row and column unwritten")
  for _, name in ipairs({"SetFoggy", "SetSoft", "SetSharp"}) do
    eq(TextureUtility[name](src).width, 5, name)
  end
  eq(src:GetPixel(0, 0), Color(0.25, 0.5, 0.75, 0.5))
  raises(function() TextureUtility.SetPixelate(src, 0) end, "size must be at least 1")
end)

test("copies and raw loads", function()
  local src = solid(4, 4, Color(1, 0, 0, 1))
  local c = TextureUtility.CopyCompress(src, TextureFormat.RGB24)
  eq(c.format, TextureFormat.RGB24)
  eq(c:GetPixel(3, 3), Color(1, 0, 0, 1))
  eq(TextureUtility.Copy(src):GetPixel(3, 3), Color(0, 0, 0, 0), "a plain copy has no pixels copied")
  local raw = string.rep("\0", 10) .. string.rep("\255", 32)
  local t = TextureUtility.TexByteLoadImage(src, raw, TextureFormat.RGBA4444, false)
  eq(t:GetPixel(0, 0), Color(1, 1, 1, 1), "the last 32 bytes")
  check(not TextureUtility.TexRawLoadImage(src, string.rep("\255", 64), TextureFormat.RGBA32, true).isReadable)
  local png = src:EncodeToPNG()
  eq(TextureUtility.TexLoadImage(solid(2, 2, Color()), png, TextureFormat.RGBA32).width, 4, "decoding sets the size")
end)

test("screenshots are written as JPEG at the end of the frame", function()
  ShotHost()
  local path = TEST_DIR .. "/shot.jpg"
  local task = TextureUtility.SaveScreenShotAsync(path, Rect(4, 0, 4, 6), Vec2(2, 3))
  check(task:IsRunning(), "waits for the end of the frame")
  Frame()
  check(not task:IsRunning())
  local shot = TextureUtility.LoadTexture(path)
  eq(shot.width, 2)
  eq(shot.height, 3)
  check(shot:GetPixel(0, 0).b > 0.9, "the right half is blue")
  local whole = TextureUtility.SaveScreenShot(TEST_DIR .. "/whole.jpg", Vec2(0, 0))
  Frame()
  eq(TextureUtility.LoadTexture(TEST_DIR .. "/whole.jpg").width, 8)
end)
