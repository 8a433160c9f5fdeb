-- Message structure: oneofs, maps, packed and unpacked lists, nesting, unknown keys and fields,
-- groups, extensions and field order.
local pb = require "pb"
local T = require "pbtest"

local function bytes(hex) return pb.fromhex(hex) end

T.case("oneof decode marks the last member seen; encode writes every member present", function()
  T.use("scalars")
  local t = pb.decode("test3.Oneofs", bytes "08 05")
  T.eq(t.pick, "n")
  T.eq(t.n, 5)
  t = pb.decode("test3.Oneofs", bytes "08 05 12 01 61")
  T.eq(t.pick, "s")
  T.eq(t.s, "a")
  t = pb.decode("test3.Oneofs", bytes "1A 02 28 07")
  T.eq(t.pick, "m")
  T.eq(t.m.i32, 7)
  pb.option("encode_order")
  T.eq(T.hex(pb.encode("test3.Oneofs", { n = 1, s = "b" })), "08 01 12 01 62")
  T.eq(T.hex(pb.encode("test3.Oneofs", { pick = "n", n = 2 })), "08 02", "the marker key is not a field")
end)

T.case("proto3 optional fields act as one-member oneofs", function()
  T.use("scalars")
  local t = pb.decode("test3.Oneofs", bytes "20 00")
  T.eq(t.opt, 0)
  T.eq(t._opt, "opt")
  T.eq(pb.decode("test3.Oneofs", "").opt, nil)
  local name, number, type, default, label, oneof, index = pb.field("test3.Oneofs", "opt")
  T.eq({ name, number, type, default, label, oneof, index }, { "opt", 4, "int32", nil, "optional", "_opt", 1 })
end)

T.case("map entries leave zero keys and values out and take defaults when missing", function()
  T.use("scalars")
  local cases = {
    { { si = { b = 0 } }, "0A 03 0A 01 62" },
    { { si = { a = 1 } }, "0A 05 0A 01 61 10 01" },
    { { is = { [0] = "x" } }, "12 03 12 01 78" },
    { { ik = { [1] = "KIND_TWO" } }, "22 04 08 01 10 02" },
    { { bb = { [true] = false } }, "2A 02 08 01" },
    { { sm = { k = {} } }, "1A 05 0A 01 6B 12 00" },
  }
  for _, c in ipairs(cases) do
    T.eq(T.hex(pb.encode("test3.Maps", c[1])), c[2], T.show(c[1]))
    local back = pb.decode("test3.Maps", bytes(c[2]))
    local field, map = next(c[1])
    local key, value = next(map)
    if type(value) == "table" then
      T.eq(back[field][key].s, "", "message value with its defaults")
    else
      T.eq(back[field][key], value, "round trip " .. field)
    end
  end
  local t = pb.decode("test3.Maps", bytes "0A 00 12 00 1A 00 22 00 2A 00")
  T.eq(t.si[""], 0)
  T.eq(t.is[0], "")
  T.eq(t.sm[""].i32, 0)
  T.eq(t.ik[0], "KIND_ZERO")
  T.eq(t.bb[false], false)
  local many = { si = {} }
  for i = 1, 50 do many.si["k" .. i] = i end
  T.eq(pb.decode("test3.Maps", pb.encode("test3.Maps", many)).si, many.si)
end)

T.case("a wrong map key or value type raises naming key or value", function()
  T.use("scalars")
  T.raises("string expected for field 'key', got number", pb.encode, "test3.Maps", { si = { [1] = 2 } })
  T.raises("number/'#number' expected for field 'value', got string", pb.encode, "test3.Maps", { si = { a = "x" } })
  T.raises("number/'#number' expected for field 'key', got string", pb.encode, "test3.Maps", { is = { x = "y" } })
  T.raises("table expected at field 'value', got number", pb.encode, "test3.Maps", { sm = { a = 1 } })
  T.raises("table expected at field 'si', got string", pb.encode, "test3.Maps", { si = "x" })
end)

T.case("repeated scalars pack per syntax and option; the decoder takes either form", function()
  T.use("scalars", "person")
  local cases = {
    { "test3.Repeated", { i32 = { 1, 2, 300 } }, "0A 04 01 02 AC 02" },
    { "test3.Repeated", { unpacked = { 1, 2 } }, "10 01 10 02" },
    { "test3.Repeated", { k = { "KIND_ONE", 2 } }, "22 02 01 02" },
    { "test3.Repeated", { d = { 1.0 } }, "2A 08 00 00 00 00 00 00 F0 3F" },
    { "test3.Repeated", { f32 = { 1, 2 } }, "3A 08 01 00 00 00 02 00 00 00" },
    { "test3.Repeated", { b = { true, false } }, "42 02 01 00" },
    { "test3.Repeated", { s64 = { -1 } }, "32 01 01" },
    { "test3.Repeated", { s = { "a", "b" } }, "1A 01 61 1A 01 62" },
    { "test3.Repeated", { i32 = {} }, "0A 00" },   -- an empty packed list is an empty field
    { "test3.Repeated", { unpacked = {} }, "" },
    { "test3.Repeated", { i32 = { 1, 2, nil, 4 } }, "0A 02 01 02" },   -- up to the first nil
    { "test.Person", { plain = { 1, 2 } }, "30 01 30 02" },
    { "test.Person", { packed = { 1, 2 } }, "3A 02 01 02" },
  }
  for _, c in ipairs(cases) do
    T.eq(T.hex(pb.encode(c[1], c[2])), c[3], c[1] .. " " .. T.show(c[2]))
  end
  T.eq(pb.decode("test3.Repeated", bytes "08 01 08 02").i32, { 1, 2 }, "unpacked data for a packed field")
  T.eq(pb.decode("test3.Repeated", bytes "12 02 01 02 10 03").unpacked, { 1, 2, 3 }, "packed data for an unpacked field")
  T.eq(pb.decode("test.Person", bytes "32 02 05 06").plain, { 5, 6 })
  T.eq(pb.decode("test3.Repeated", bytes "22 03 01 02 09").k, { "KIND_ONE", "KIND_TWO", 9 })
  T.eq(pb.decode("test3.Repeated", bytes "0A 02 01 02 0A 01 03").i32, { 1, 2, 3 }, "chunks append")
  T.eq(pb.decode("test3.Repeated", pb.encode("test3.Repeated", { i32 = {} })).i32, {}, "an empty list comes back")
  T.eq(pb.decode("test.Person", pb.encode("test.Person", { packed = {} })).packed, {})
  local _, _, _, _, label = pb.field("test3.Repeated", "i32")
  T.eq(label, "packed")
  _, _, _, _, label = pb.field("test3.Repeated", "unpacked")
  T.eq(label, "repeated")
  _, _, _, _, label = pb.field("test.Person", "plain")
  T.eq(label, "repeated")
end)

T.case("nested messages round trip and a repeated message keeps order", function()
  T.use("scalars")
  local value = { value = 1, next = { value = 2, next = { value = 3 } },
                  children = { { value = 4 }, { value = 5, children = { { value = 6 } } } } }
  local t = pb.decode("test3.Node", pb.encode("test3.Node", value))
  T.eq(t.next.next.value, 3)
  T.eq(t.children[2].children[1].value, 6)
  T.eq(#t.children, 2)
  -- a message field seen twice merges
  t = pb.decode("test3.Node", bytes "12 02 08 01 12 02 12 00")
  T.eq(t.next.value, 1)
  T.eq(t.next.next, { value = 0, children = {} })
end)

local function varint(n)
  local out = {}
  repeat
    local b = n & 0x7F
    n = n >> 7
    out[#out + 1] = string.char(n > 0 and (b | 0x80) or b)
  until n == 0
  return table.concat(out)
end

-- Node.next nested `levels` deep, as raw bytes.
local function nested_bytes(levels)
  local data = ""
  for _ = 1, levels do data = "\x12" .. varint(#data) .. data end
  return data
end

T.case("deep nesting is bounded, cycles raise instead of overflowing", function()
  T.use("scalars")
  local deep = { value = 0 }
  local cur = deep
  for i = 1, 90 do cur.next = { value = i }; cur = cur.next end
  local t = pb.decode("test3.Node", pb.encode("test3.Node", deep))
  for _ = 1, 90 do t = t.next end
  T.eq(t.value, 90)
  local cyclic = { value = 1 }
  cyclic.next = cyclic
  T.raises("message nested too deep", pb.encode, "test3.Node", cyclic)
  T.truthy(pb.decode("test3.Node", nested_bytes(99)), "99 levels decode")
  T.raises("message nested too deep", pb.decode, "test3.Node", nested_bytes(150))
  T.raises("message nested too deep", pb.decode, "test3.Node", nested_bytes(3000))
end)

T.case("keys that are not fields are ignored; unknown fields are skipped", function()
  T.use("scalars")
  T.eq(T.hex(pb.encode("test3.Scalars", { i32 = 1, junk = 5, [1] = 3, [true] = 1 })), "28 01")
  -- unknown varint, 64bit, bytes, group and 32bit fields around a known one
  local t = pb.decode("test3.Scalars", bytes "A0 06 01 A1 06 01 02 03 04 05 06 07 08 28 07 A2 06 01 FF A3 06 08 01 A4 06 A5 06 01 02 03 04")
  T.eq(t.i32, 7)
  T.eq(t.junk, nil)
end)

T.case("declared groups raise unknown type group", function()
  T.use("person")
  T.raises("unknown type group", pb.encode, "test.WithGroup", { item = { a = 1 } })
  T.raises("unknown type group", pb.decode, "test.WithGroup", bytes "0B 10 01 0C 18 05")
  T.eq(pb.decode("test.WithGroup", bytes "18 05").after, 5, "other fields still decode")
end)

T.case("extensions appear as ordinary fields", function()
  T.use("person")
  local data = pb.encode("test.Person", { nickname = "nick" })
  T.eq(T.hex(data), "A2 06 04 6E 69 63 6B")
  T.eq(pb.decode("test.Person", data).nickname, "nick")
  T.eq(select(2, pb.field("test.Person", "nickname")), 100)
end)

T.case("encode_order writes fields by number", function()
  T.use("scalars")
  pb.option("encode_order")
  T.eq(T.hex(pb.encode("test3.Scalars", { s = "a", i32 = 1, d = 0.5, k = 1 })),
    "09 00 00 00 00 00 00 E0 3F 28 01 4A 01 61 70 01")
  pb.option("no_encode_order")
  local t = pb.decode("test3.Scalars", pb.encode("test3.Scalars", { s = "a", i32 = 1, d = 0.5 }))
  T.eq({ t.s, t.i32, t.d }, { "a", 1, 0.5 }, "lua_next order decodes the same")
end)

T.case("large messages grow lengths past one byte", function()
  T.use("scalars")
  for _, n in ipairs { 127, 128, 16383, 16384, 100000 } do
    local s = string.rep("x", n)
    local t = pb.decode("test3.Node", pb.encode("test3.Node", { next = { children = { {}, { value = n } } } }))
    T.eq(t.next.children[2].value, n)
    local r = pb.decode("test3.Repeated", pb.encode("test3.Repeated", { msgs = { { s = s } } }))
    T.eq(#r.msgs[1].s, n, "string of " .. n)
  end
  local many = {}
  for i = 1, 10000 do many[i] = i * 7 end
  T.eq(pb.decode("test3.Repeated", pb.encode("test3.Repeated", { i32 = many })).i32, many)
end)

T.run()
