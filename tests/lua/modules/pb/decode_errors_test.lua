-- Decoding bad input: the lenient endings, the error texts with their offsets, and truncated or
-- random bytes that must give a table or one of the documented errors, never a crash.
local pb = require "pb"
local T = require "pbtest"

local function bytes(hex) return pb.fromhex(hex) end

T.case("an unreadable tag or an unskippable unknown field ends decoding quietly", function()
  T.use("person", "scalars")
  T.eq(pb.decode("test.Person", "\x75"), {})
  local cases = {
    { "28 05 FF", 5 },           -- a tag cut short
    { "28 05 90 03 FF", 5 },     -- unknown varint cut short
    { "28 05 92 03 05 61", 5 },  -- unknown bytes longer than the input
    { "28 05 91 03 01", 5 },     -- unknown 64bit cut short
    { "28 05 93 03 08 01", 5 },  -- unknown group never closed
    { "28 05 94 03 28 06", 5 },  -- a stray group end
    { "28 05 00 28 06", 5 },     -- field number zero
    { "28 05 2E 28 06", 5 },     -- wire type 6
  }
  for _, c in ipairs(cases) do
    T.eq(pb.decode("test3.Scalars", bytes(c[1])).i32, c[2], c[1])
  end
  -- inside a nested message the quiet end stops that message only
  local t = pb.decode("test3.Node", bytes "12 03 08 01 FF 08 02")
  T.eq(t.next.value, 1)
  T.eq(t.value, 2)
  -- inside a map entry an unreadable tag is read past: the key after it counts
  T.eq(pb.decode("test3.Maps", "\10\4\3\10\1\1").si, { ["\1"] = 0 })
  T.eq(pb.decode("test3.Maps", bytes "0A 06 2E 0A 01 6B 10 07").si, { k = 7 })
end)

T.case("a malformed known field raises with its offset", function()
  T.use("scalars")
  local cases = {
    { "test3.Scalars", "28", "invalid varint value at offset 2" },
    { "test3.Scalars", "28 01 28 FF FF FF FF FF FF FF FF FF FF 01", "invalid varint value at offset 4" },
    { "test3.Scalars", "3D 01 02", "invalid fixed32 value at offset 2" },
    { "test3.Scalars", "31 01", "invalid fixed64 value at offset 2" },
    { "test3.Scalars", "4A 05 61", "unfinished bytes (len 5 at offset 3)" },
    { "test3.Scalars", "4A", "invalid bytes length: 0 (at offset 2)" },
    { "test3.Scalars", "4A FF FF FF FF 0F", "invalid bytes length: 4294967295 (at offset 2)" },
    { "test3.Scalars", "48 01", "type mismatch for field 's' at offset 2, bytes expected for type string, got varint" },
    { "test3.Scalars", "2D 01 00 00 00", "type mismatch for field 'i32' at offset 2, varint expected for type int32, got 32bit" },
    { "test3.Scalars", "29 01 00 00 00 00 00 00 00", "got 64bit" },
    { "test3.Scalars", "2B", "got gstart" },
    { "test3.Scalars", "2C", "got gend" },
    { "test3.Repeated", "0D 01 00 00 00", "type mismatch for packed repeated field 'i32' at offset 2, varint expected for type int32, got 32bit" },
    { "test3.Repeated", "15 01 00 00 00", "type mismatch for repeated field 'unpacked' at offset 2, varint expected for type int32, got 32bit" },
    { "test3.Repeated", "1D 01 00 00 00", "bytes expected for type string, got 32bit" },
    { "test3.Oneofs", "18 01", "type mismatch for field 'm' at offset 2, bytes expected for type message, got varint" },
    { "test3.Scalars", "70 FF", "invalid varint value at offset 2" },
    -- offsets count from the start of the whole input, also inside nested messages
    { "test3.Repeated", "4A 01 28", "invalid varint value at offset 4" },
    { "test3.Repeated", "4A 03 4A 05 61", "unfinished bytes (len 5 at offset 5)" },
    { "test3.Repeated", "0A 03 01 02", "unfinished bytes (len 3 at offset 3)" },
    { "test3.Repeated", "0A 02 01 FF", "invalid varint value at offset 4" },
    { "test3.Repeated", "3A 03 01 00 00", "invalid fixed32 value at offset 3" },
    { "test3.Maps", "0A 01 10", "invalid varint value at offset 4" },
    { "test3.Maps", "0A 02 08 01", "type mismatch for field 'key' at offset 4, bytes expected for type string, got varint" },
  }
  for _, c in ipairs(cases) do
    T.raises(c[3], pb.decode, c[1], bytes(c[2]))
  end
end)

local documented = {
  "invalid varint value at offset ", "invalid fixed32 value at offset ", "invalid fixed64 value at offset ",
  "invalid bytes length: ", "unfinished bytes (len ", "type mismatch for ", "unknown type group",
  "message nested too deep",
}

local function check_outcome(ok, result, what)
  if ok then
    T.eq(type(result), "table", what)
    return
  end
  for _, prefix in ipairs(documented) do
    if tostring(result):find(prefix, 1, true) == 1 then return end
  end
  error(what .. ": undocumented error " .. tostring(result))
end

local all_types = { "test3.Scalars", "test3.Repeated", "test3.Maps", "test3.Oneofs", "test3.Node",
                    "test.Person", "test.WithGroup", "test.Phone" }

T.case("every truncation of a valid message decodes or raises a documented error", function()
  T.use("person", "scalars")
  local samples = {
    { "test.Person", { name = "n", id = 5, phones = { { number = "1", kind = 2 } }, scores = { a = 1 },
                       packed = { 1, 300, 70000 }, plain = { -1 }, text = "t", main = { number = "m" } } },
    { "test3.Repeated", { i32 = { 1, -1 }, s = { "x", "yz" }, d = { 1.5 }, f32 = { 7 }, msgs = { { i32 = 1, s = "q" } } } },
    { "test3.Maps", { si = { a = 1 }, sm = { b = { d = 2.5 } }, ik = { [3] = 1 } } },
    { "test3.Scalars", { d = 1, f = 2, i64 = -3, u64 = 4, f64 = 5, f32 = 6, s = "s", by = "b", s64 = -9 } },
  }
  for _, sample in ipairs(samples) do
    local data = pb.encode(sample[1], sample[2])
    for cut = 0, #data do
      local piece = data:sub(1, cut)
      local ok, result = pcall(pb.decode, sample[1], piece)
      check_outcome(ok, result, sample[1] .. " cut at " .. cut)
    end
    for _ = 1, 4 * #data do  -- flip one byte at a time
      local at = math.random(#data)
      local mutated = data:sub(1, at - 1) .. string.char(math.random(0, 255)) .. data:sub(at + 1)
      check_outcome(pcall(pb.decode, sample[1], mutated))
    end
  end
end)

T.case("random bytes decode or raise a documented error for every type and option", function()
  T.use("person", "scalars")
  math.randomseed(20240611)
  local options = { { "enable_hooks" }, { "use_default_values", "int64_as_string" },
                    { "use_default_metatable", "decode_default_message", "decode_default_array", "enum_as_value" },
                    { "no_default_values", "int64_as_hexstring" } }
  pb.hook("test3.Scalars", function(t) return t end)
  for round = 1, 1500 do
    local n = math.random(0, 48)
    local chars = {}
    for i = 1, n do chars[i] = string.char(math.random(0, 255)) end
    local data = table.concat(chars)
    for _, name in ipairs(options[round % #options + 1]) do pb.option(name) end
    local type = all_types[round % #all_types + 1]
    local ok, result = pcall(pb.decode, type, data)
    check_outcome(ok, result, type .. " " .. pb.tohex(data))
  end
end)

T.case("decode errors leave the state usable", function()
  T.use("scalars")
  T.raises("invalid varint", pb.decode, "test3.Scalars", bytes "28")
  T.eq(pb.decode("test3.Scalars", bytes "28 05").i32, 5)
  T.raises("bad argument #2", pb.decode, "test3.Scalars", {})
end)

T.run()
