-- Value rules of encode and decode: what each field type accepts, what it gives back, the exact
-- wire bytes of the tricky cases, the int64 modes and the encode error texts.
local pb = require "pb"
local T = require "pbtest"

local function roundtrip(field, value)
  local bytes = pb.encode("test3.Scalars", { [field] = value })
  return pb.decode("test3.Scalars", bytes)[field]
end

T.case("accepted inputs decode to the documented values", function()
  T.use("scalars")
  local f32_of_01 = string.unpack("<f", string.pack("<f", 0.1))
  local cases = {
    { "i32", 1, 1 }, { "i32", -1, -1 }, { "i32", 2147483647, 2147483647 },
    { "i32", 4294967297, 1 },            -- truncated to 32 bits
    { "i32", 3.0, 3 }, { "i32", "42", 42 }, { "i32", "#42", 42 }, { "i32", "0x10", 16 },
    { "i32", "-0x10", -16 }, { "i32", "#-7", -7 }, { "i32", "+8", 8 }, { "i32", "1e3", 1000 },
    { "u32", -1, 4294967295 }, { "u32", 4294967295, 4294967295 },
    { "s32", -5, -5 }, { "sf32", -5, -5 }, { "f32", 4294967295, 4294967295 }, { "f32", -1, 4294967295 },
    { "i64", math.maxinteger, math.maxinteger }, { "i64", math.mininteger, math.mininteger },
    { "i64", "#0x7FFFFFFFFFFFFFFF", math.maxinteger },
    { "u64", -1, -1 },                   -- above the int64 maximum wraps
    { "u64", "#18446744073709551615", -1 }, { "u64", 2.0 ^ 63, math.mininteger },
    { "s64", math.mininteger, math.mininteger }, { "s64", -3, -3 },
    { "f64", math.maxinteger, math.maxinteger }, { "sf64", -9, -9 },
    { "d", 1.5, 1.5 }, { "d", "2.25", 2.25 }, { "d", 3, 3.0 }, { "d", "#4", 4.0 },
    { "d", math.huge, math.huge }, { "d", -math.huge, -math.huge },
    { "f", 0.5, 0.5 }, { "f", 0.1, f32_of_01 },
    { "b", true, true }, { "b", 0, true }, { "b", "", true },   -- Lua truthiness
    { "s", "h\xC3\xA9\0x", "h\xC3\xA9\0x" }, { "s", "\xFF\xFE", "\xFF\xFE" },  -- UTF-8 is not checked
    { "by", "\255\0", "\255\0" },
    { "k", "KIND_ONE", "KIND_ONE" }, { "k", 2, "KIND_TWO" }, { "k", "2", "KIND_TWO" }, { "k", 2.0, "KIND_TWO" },
    { "k", 7, 7 }, { "k", -3, -3 },      -- unknown numbers stay integers
    { "al", 1, "A_UNO" },                -- the last declared alias wins
  }
  for _, c in ipairs(cases) do
    T.eq(roundtrip(c[1], c[2]), c[3], c[1] .. " <- " .. T.show(c[2]))
  end
  local nan = roundtrip("d", 0 / 0)
  T.truthy(nan ~= nan, "NaN survives")
end)

T.case("wire bytes of signed, zigzag, fixed and length-delimited values", function()
  T.use("scalars")
  local cases = {
    { { i32 = -1 }, "28 FF FF FF FF FF FF FF FF FF 01" },   -- negative int32: ten-byte varint
    { { s32 = -1 }, "88 01 01" },
    { { s64 = 1 }, "90 01 02" },
    { { f32 = 1 }, "3D 01 00 00 00" },
    { { sf64 = -2 }, "81 01 FE FF FF FF FF FF FF FF" },
    { { d = 1.0 }, "09 00 00 00 00 00 00 F0 3F" },
    { { f = -2 }, "15 00 00 00 C0" },
    { { s = "hi" }, "4A 02 68 69" },
    { { b = true }, "40 01" },
    { { k = "KIND_TWO" }, "70 02" },
    { { u64 = -1 }, "20 FF FF FF FF FF FF FF FF FF 01" },
    { { i32 = 4294967296.0 }, "" },      -- truncates to zero, which proto3 leaves out
  }
  for _, c in ipairs(cases) do
    T.eq(T.hex(pb.encode("test3.Scalars", c[1])), c[2], T.show(c[1]))
  end
end)

T.case("rejected inputs raise the documented texts", function()
  T.use("scalars")
  local cases = {
    { "test3.Scalars", { i32 = 1.5 }, "number/'#number' expected for field 'i32', got number" },
    { "test3.Scalars", { i32 = "abc" }, "number/'#number' expected for field 'i32', got string" },
    { "test3.Scalars", { i32 = true }, "number/'#number' expected for field 'i32', got boolean" },
    { "test3.Scalars", { u64 = {} }, "number/'#number' expected for field 'u64', got table" },
    { "test3.Scalars", { u64 = "#18446744073709551616" }, "expected for field 'u64', got string" },
    { "test3.Scalars", { i64 = 1e300 }, "expected for field 'i64', got number" },
    { "test3.Scalars", { d = "x" }, "number/'#number' expected for field 'd', got string" },
    { "test3.Scalars", { s = 5 }, "string expected for field 's', got number" },
    { "test3.Scalars", { by = true }, "string expected for field 'by', got boolean" },
    { "test3.Scalars", { k = "NOPE" }, "can not encode unknown enum 'NOPE' at field 'k'" },
    { "test3.Scalars", { k = true }, "number/string expected at enum field 'k', got boolean" },
    { "test3.Repeated", { i32 = 5 }, "table expected at field 'i32', got number" },
    { "test3.Repeated", { msgs = { 5 } }, "table expected at field 'msgs', got number" },
    { "test3.Repeated", { i32 = { 1, "x" } }, "number/'#number' expected for field 'i32', got string" },
    { "test3.Oneofs", { m = "x" }, "table expected at field 'm', got string" },
  }
  for _, c in ipairs(cases) do
    T.raises(c[3], pb.encode, c[1], c[2])
  end
  T.raises("bad argument #1", pb.encode, "test3.Nope", {})
  T.raises("type 'test3.Nope' does not exists", pb.encode, "test3.Nope", {})
  T.raises("type 'test3.Nope' does not exists", pb.decode, "test3.Nope", "")
  T.raises("bad argument #2", pb.encode, "test3.Scalars", 5)
  T.raises("table expected, got number", pb.encode, "test3.Scalars", 5)
  T.raises("table expected, got string", pb.decode, "test3.Scalars", "", "x")
end)

T.case("int64 options turn large 64-bit values into '#' strings", function()
  T.use("scalars")
  local function decoded(mode, field, value)
    pb.option("int64_as_number")
    local bytes = pb.encode("test3.Scalars", { [field] = value })
    pb.option(mode)
    return pb.decode("test3.Scalars", bytes)[field]
  end
  local cases = {
    { "int64_as_string", "i64", 1 << 40, "#1099511627776" },
    { "int64_as_string", "i64", -(1 << 40), "#-1099511627776" },
    { "int64_as_string", "i64", 4294967295, 4294967295 },     -- UINT32_MAX stays a number
    { "int64_as_string", "i64", -2147483648, -2147483648 },   -- INT32_MIN stays a number
    { "int64_as_string", "i64", -2147483649, "#-2147483649" },
    { "int64_as_string", "u64", -1, "#18446744073709551615" },
    { "int64_as_string", "f64", 1 << 33, "#8589934592" },
    { "int64_as_string", "s64", math.mininteger, "#-9223372036854775808" },
    { "int64_as_string", "sf64", -(1 << 35), "#-34359738368" },
    { "int64_as_string", "i32", -5, -5 },                     -- 32-bit types are never strings
    { "int64_as_hexstring", "i64", 1 << 40, "#0x10000000000" },
    { "int64_as_hexstring", "i64", -(1 << 40), "#-0x10000000000" },
    { "int64_as_hexstring", "u64", -1, "#0xFFFFFFFFFFFFFFFF" },
    { "int64_as_hexstring", "u64", 255, 255 },
    { "int64_as_number", "u64", -1, -1 },
  }
  for _, c in ipairs(cases) do
    T.eq(decoded(c[1], c[2], c[3]), c[4], c[1] .. " " .. c[2] .. " " .. tostring(c[3]))
  end
  -- the strings encode back to the same bytes
  pb.option("int64_as_string")
  for _, field in ipairs { "i64", "u64", "s64", "f64", "sf64" } do
    local bytes = pb.encode("test3.Scalars", { [field] = math.mininteger + 12345 })
    local t = pb.decode("test3.Scalars", bytes)
    T.eq(type(t[field]), "string", field)
    T.eq(pb.encode("test3.Scalars", { [field] = t[field] }), bytes, field .. " round trip")
  end
  pb.option("int64_as_hexstring")
  local bytes = pb.encode("test3.Scalars", { u64 = -2 })
  T.eq(pb.encode("test3.Scalars", pb.decode("test3.Scalars", bytes)), bytes, "hex round trip")
end)

T.case("enum_as_value decodes enums as numbers", function()
  T.use("scalars")
  local bytes = pb.encode("test3.Scalars", { k = "KIND_TWO" })
  pb.option("enum_as_value")
  T.eq(pb.decode("test3.Scalars", bytes).k, 2)
  T.eq(pb.decode("test3.Scalars", "").k, 0, "zero value")
  pb.option("enum_as_name")
  T.eq(pb.decode("test3.Scalars", bytes).k, "KIND_TWO")
  T.eq(pb.decode("test3.Scalars", "").k, "KIND_ZERO", "zero value is the first name")
end)

T.case("field and enum names longer than Lua's short strings work", function()
  T.use("scalars")
  local long = "a_field_whose_name_is_longer_than_forty_characters"
  local name = table.concat { "a_field_whose_name_", "is_longer_than_forty_characters" }  -- a separate string object
  pb.option("encode_order")
  local data = pb.encode("test3.Scalars", { [name] = 9, k = "KIND_WITH_A_NAME_" .. "LONGER_THAN_FORTY_CHARACTERS" })
  T.eq(T.hex(data), "70 03 A0 01 09")
  local t = pb.decode("test3.Scalars", data)
  T.eq(t[long], 9)
  T.eq(t.k, "KIND_WITH_A_NAME_LONGER_THAN_FORTY_CHARACTERS")
end)

T.case("decoded numbers keep their Lua subtypes", function()
  T.use("scalars")
  local t = pb.decode("test3.Scalars", pb.encode("test3.Scalars",
    { i32 = 1, u32 = 2, i64 = 3, d = 4, f = 5, f32 = 6, sf64 = 7 }))
  for _, k in ipairs { "i32", "u32", "i64", "f32", "sf64" } do T.eq(math.type(t[k]), "integer", k) end
  for _, k in ipairs { "d", "f" } do T.eq(math.type(t[k]), "float", k) end
end)

T.run()
