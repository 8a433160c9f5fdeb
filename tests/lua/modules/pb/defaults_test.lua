-- Defaults on decode (proto2 vs proto3 and every default option), zero values on encode, the
-- defaults tables and decoding into a given table.
local pb = require "pb"
local T = require "pbtest"

local scalars_zero = {
  d = 0.0, f = 0.0, i64 = 0, u64 = 0, i32 = 0, f64 = 0, f32 = 0, b = false, s = "", by = "",
  u32 = 0, k = "KIND_ZERO", sf32 = 0, sf64 = 0, s32 = 0, s64 = 0, al = "A_ZERO",
  a_field_whose_name_is_longer_than_forty_characters = 0,
}

T.case("auto defaults fill proto3 scalars and lists, never proto2 fields", function()
  T.use("scalars", "person")
  T.eq(pb.decode("test3.Scalars", ""), scalars_zero)
  T.eq(pb.decode("test3.Scalars"), scalars_zero, "nil data is empty input")
  T.eq(pb.decode("test3.Repeated", ""),
    { i32 = {}, unpacked = {}, s = {}, k = {}, d = {}, s64 = {}, f32 = {}, b = {}, msgs = {} })
  T.eq(pb.decode("test3.Maps", ""), { si = {}, is = {}, sm = {}, ik = {}, bb = {} })
  -- oneof members (and proto3 optional) and nested messages stay nil
  T.eq(pb.decode("test3.Oneofs", ""), { plain = 0 })
  T.eq(pb.decode("test3.Node", ""), { value = 0, children = {} })
  T.eq(pb.decode("test.Person", ""), {})
  local t = pb.decode("test3.Repeated", "")
  T.truthy(t.i32 ~= t.s, "each list is its own table")
end)

T.case("no_default_values fills nothing unless the array or message option asks", function()
  T.use("scalars", "person")
  pb.option("no_default_values")
  T.eq(pb.decode("test3.Scalars", ""), {})
  T.eq(pb.decode("test3.Repeated", ""), {})
  pb.option("decode_default_array")
  T.eq(pb.decode("test3.Maps", ""), { si = {}, is = {}, sm = {}, ik = {}, bb = {} })
  T.eq(pb.decode("test.Person", ""), { phones = {}, plain = {}, packed = {}, scores = {} })
  pb.option("no_decode_default_array")
  pb.option("decode_default_message")
  T.eq(pb.decode("test.Person", ""), { main = {} })
  T.eq(pb.decode("test3.Oneofs", ""), {}, "oneof message members stay nil")
end)

T.case("decode_default_message gives nested messages with their own defaults, one level deep", function()
  T.use("scalars")
  pb.option("decode_default_message")
  T.eq(pb.decode("test3.Node", ""), { value = 0, children = {}, next = { value = 0, children = {} } })
end)

T.case("use_default_values copies explicit proto2 defaults into results", function()
  T.use("person")
  pb.option("use_default_values")
  local want = {
    email = "none@example.com", color = "GREEN", flag = true, ratio = 1.5, blob = "a\1b",
    big = -5, huge = -1,
  }
  T.eq(pb.decode("test.Person", ""), want)
  local t = pb.decode("test.Person", pb.encode("test.Person", { phones = { { number = "1" } }, email = "x" }))
  T.eq(t.phones, { { number = "1", kind = 3 } }, "nested messages get theirs")
  T.eq(t.email, "x", "decoded values win")
  pb.option("enum_as_value")
  T.eq(pb.decode("test.Person", "").color, 1, "enum defaults follow enum_as_value")
  pb.option("int64_as_string")
  T.eq(pb.decode("test.Person", "").huge, "#18446744073709551615")
end)

T.case("use_default_values on proto3 gives zero values", function()
  T.use("scalars")
  pb.option("use_default_values")
  T.eq(pb.decode("test3.Scalars", ""), scalars_zero)
end)

T.case("use_default_metatable serves defaults through the metatable", function()
  T.use("person", "scalars")
  pb.option("use_default_metatable")
  local t = pb.decode("test.Person", "")
  T.eq(rawget(t, "email"), nil)
  T.eq(t.email, "none@example.com")
  T.truthy(getmetatable(t) == pb.defaults("test.Person"), "metatable is the defaults table")
  local s = pb.decode("test3.Scalars", "")
  T.eq(rawget(s, "i32"), nil)
  T.eq(s.k, "KIND_ZERO")
  T.eq(pb.decode("test3.Repeated", "").i32, {}, "lists are still real tables")
end)

T.case("pb.defaults returns, resets and replaces the cached table", function()
  T.use("person", "scalars")
  local d = pb.defaults("test.Person")
  T.eq(d.email, "none@example.com")
  T.eq(d.color, "GREEN")
  T.eq(d.id, nil)
  T.truthy(rawget(d, "__index") == d, "__index is the table itself")
  T.truthy(pb.defaults("test.Person") == d, "cached")
  T.eq(pb.defaults("test3.Scalars").k, "KIND_ZERO")

  T.truthy(pb.defaults("test.Person", nil) == d, "reset returns the previous table")
  T.truthy(pb.defaults("test.Person") ~= d, "rebuilt after reset")

  local mine = { email = "mine" }
  mine.__index = mine
  pb.defaults("test.Person", mine)
  T.truthy(pb.defaults("test.Person") == mine, "replaced")
  pb.option("use_default_values")
  T.eq(pb.decode("test.Person", ""), { email = "mine" })
  pb.option("use_default_metatable")
  T.eq(pb.decode("test.Person", "").email, "mine")
  pb.option("enum_as_value")
  T.truthy(pb.defaults("test.Person") == mine, "option changes keep a supplied table")
  T.raises("bad argument #1 to 'pb.defaults' (type not found)", pb.defaults, "test.Nope")
end)

T.case("*array and *map metatables mark decoded lists and maps", function()
  T.use("scalars")
  local amt, mmt = { kind = "array" }, { kind = "map" }
  T.eq(pb.defaults("*array", amt), nil, "no previous array metatable")
  pb.defaults("*map", mmt)
  T.truthy(pb.defaults("*array") == amt, "read back")
  local bytes = pb.encode("test3.Repeated", { i32 = { 1, 2 }, unpacked = { 3 }, s = { "x" } })
  local t = pb.decode("test3.Repeated", bytes)
  for _, k in ipairs { "i32", "unpacked", "s", "msgs" } do
    T.truthy(getmetatable(t[k]) == amt, k .. " carries the array metatable")
  end
  local m = pb.decode("test3.Maps", pb.encode("test3.Maps", { si = { a = 1 } }))
  T.truthy(getmetatable(m.si) == mmt and getmetatable(m.is) == mmt, "maps carry the map metatable")
  T.truthy(pb.defaults("*array", nil) == amt, "reset returns the previous one")
  T.eq(getmetatable(pb.decode("test3.Repeated", bytes).i32), nil)
end)

T.case("decoding into a given table keeps its keys, appends lists and fills no defaults", function()
  T.use("scalars")
  local bytes = pb.encode("test3.Repeated", { i32 = { 1, 2 }, s = { "z" } })
  local target = { i32 = { 9 }, keep = "x" }
  local out = pb.decode("test3.Repeated", bytes, target)
  T.truthy(rawequal(out, target), "returns the given table")
  T.eq(target, { i32 = { 9, 1, 2 }, s = { "z" }, keep = "x" })
  local nested = pb.decode("test3.Node", pb.encode("test3.Node", { next = { value = 1 } }), {})
  T.eq(nested, { next = { value = 1, children = {} } }, "nested tables still get defaults")
end)

T.case("encode leaves proto3 zero scalars out unless encode_default_values", function()
  T.use("scalars", "person")
  pb.option("encode_order")
  local zeros = { i32 = 0, s = "", b = false, d = 0.0, k = "KIND_ZERO", by = "" }
  T.eq(T.hex(pb.encode("test3.Scalars", zeros)), "")
  T.eq(T.hex(pb.encode("test3.Scalars", { d = -0.0 })), "09 00 00 00 00 00 00 00 80", "-0.0 is not zero")
  pb.option("encode_default_values")
  T.eq(T.hex(pb.encode("test3.Scalars", zeros)), "09 00 00 00 00 00 00 00 00 28 00 40 00 4A 00 62 00 70 00")
  pb.option("no_encode_default_values")
  -- proto2 optional fields are written whenever present
  T.eq(T.hex(pb.encode("test.Person", { id = 0, flag = false, email = "" })), "10 00 1A 00 40 00")
  -- message fields always, oneof members and proto3 optional fields even when zero
  T.eq(T.hex(pb.encode("test3.Node", { next = {} })), "12 00")
  T.eq(T.hex(pb.encode("test3.Oneofs", { n = 0 })), "08 00")
  T.eq(T.hex(pb.encode("test3.Oneofs", { opt = 0, plain = 0 })), "20 00")
  T.eq(T.hex(pb.encode("test3.Repeated", { i32 = { 0 }, s = { "" } })), "0A 01 00 1A 00", "list elements always")
end)

T.run()
