local T = require "harness"
local json = require "rapidjson"

local function write(path, bytes)
  local f = assert(io.open(path, "wb"))
  f:write(bytes)
  f:close()
end

local function read(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local s = f:read("a")
  f:close()
  return s
end

local function utf16(text, big)
  local out = {}
  local fmt = big and ">I2" or "<I2"
  for _, cp in utf8.codes(text) do
    if cp >= 0x10000 then
      cp = cp - 0x10000
      out[#out + 1] = string.pack(fmt, 0xD800 + (cp >> 10)) .. string.pack(fmt, 0xDC00 + (cp & 0x3FF))
    else
      out[#out + 1] = string.pack(fmt, cp)
    end
  end
  return table.concat(out)
end

local function utf32(text, big)
  local out = {}
  for _, cp in utf8.codes(text) do out[#out + 1] = string.pack(big and ">I4" or "<I4", cp) end
  return table.concat(out)
end

local path = os.tmpname()
local missing = path .. ".missing/x.json"

local doc = '{"name":"é😀","list":[1,2.5,null,true],"empty":{}}'
local expected = { name = "é😀", list = { 1, 2.5, json.null, true }, empty = {} }

T.each("load reads UTF-8, UTF-16 and UTF-32, with or without a byte-order mark", {
  { "UTF-8", doc },
  { "UTF-8 with BOM", "\239\187\191" .. doc },
  { "UTF-16LE with BOM", "\255\254" .. utf16(doc) },
  { "UTF-16BE with BOM", "\254\255" .. utf16(doc, true) },
  { "UTF-16LE without BOM", utf16(doc) },
  { "UTF-16BE without BOM", utf16(doc, true) },
  { "UTF-32LE with BOM", "\255\254\0\0" .. utf32(doc) },
  { "UTF-32BE with BOM", "\0\0\254\255" .. utf32(doc, true) },
}, function(row)
  write(path, row[2])
  T.same(json.load(path), expected)
end)

T.each("load reports parse errors like decode, offsets counting the file's bytes", {
  { "empty file", "", "The document is empty. (0)" },
  { "trailing comma", "[1,]", "Invalid value. (3)" },
  { "after a UTF-8 BOM", "\239\187\191[1,]", "Invalid value. (6)" },
  { "lone surrogate", '["\\uDC00"]', "The surrogate pair in string is invalid. (2)" },
  { "trailing garbage", "1 x", "The document root must not be followed by other values. (2)" },
}, function(row)
  write(path, row[2])
  local v, err = json.load(path)
  T.eq(v, nil)
  T.eq(err, row[3])
end)

T.case("a lone surrogate escape is an error in UTF-16 files too", function()
  write(path, "\255\254" .. utf16('["\\uDC00"]'))
  local v, err = json.load(path)
  T.eq(v, nil)
  assert(err:match("^The surrogate pair in string is invalid%. %(%d+%)$"), err)
end)

T.case("load raises when the file cannot be read", function()
  T.raises("error while open file: " .. missing, json.load, missing)
  T.raises("error while open file: /", json.load, "/")
  T.raisesWith("string expected, got no value", json.load)
end)

T.case("dump writes what encode returns and returns nothing", function()
  local value = { b = { 1, 2 }, a = "x", c = json.array() }
  T.eq(select("#", json.dump(value, path)), 0)
  T.same(json.load(path), value)
  json.dump(value, path, { pretty = true, sort_keys = true })
  T.eq(read(path), json.encode(value, { pretty = true, sort_keys = true }))
  json.dump(nil, path)
  T.eq(read(path), "null")
end)

T.case("dump raises and leaves the file alone when the value cannot be encoded", function()
  write(path, "[1]")
  T.raises("unsupported value type : function", json.dump, { print }, path)
  T.raises("error while encode double value.", json.dump, 0 / 0, path)
  T.eq(read(path), "[1]")
  local t = {}
  t.t = t
  T.raises("nested too depth", json.dump, t, path)
  T.eq(read(path), "[1]")
end)

T.case("dump checks its arguments and the file", function()
  T.raisesWith("error while open file: " .. missing, json.dump, {}, missing)
  T.eq(read(missing), nil)
  T.raisesWith("bad argument #2", json.dump, {})
  T.raisesWith("bad argument #2", json.dump, {}, {})
  T.raisesWith("bad argument #3", json.dump, {}, path, 5)
end)

os.remove(path)
return T.run("file")
