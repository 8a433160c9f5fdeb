local T = require "harness"
local json = require "rapidjson"

T.each("numbers: integers as integers, other floats in their shortest form", {
  { 1, "1" },
  { -1, "-1" },
  { math.maxinteger, "9223372036854775807" },
  { math.mininteger, "-9223372036854775808" },
  { 1.0, "1" },
  { -0.0, "0" },
  { 2.0 ^ 53, "9007199254740992" },
  { 2.0 ^ 62, "4611686018427387904" },
  { -(2.0 ^ 63), "-9223372036854775808" },
  { 2.0 ^ 63, "9223372036854776000.0" },
  { 1e20, "100000000000000000000.0" },
  { 1e300, "1e300" },
  { 0.5, "0.5" },
  { 0.1, "0.1" },
  { -2.5, "-2.5" },
  { 1 / 3, "0.3333333333333333" },
  { 123.456, "123.456" },
  { 2.0 ^ -10, "0.0009765625" },
  { 1.5e-7, "1.5e-7" },
  { 5e-324, "5e-324" },
  { 1.7976931348623157e308, "1.7976931348623157e308" },
}, function(row)
  T.eq(json.encode(row[1]), row[2])
end)

T.case("every finite double reads back unchanged, floats as floats", function()
  local seed = 987654321
  for _ = 1, 5000 do
    seed = seed * 6364136223846793005 + 1442695040888963407
    local d = string.unpack("<d", string.pack("<i8", seed))
    if d == d and d ~= math.huge and d ~= -math.huge then
      local text = json.encode(d)
      local back = json.decode(text)
      if d >= -(2.0 ^ 63) and d < 2.0 ^ 63 and math.floor(d) == d then
        T.eq(back, math.tointeger(d), text)
      else
        T.eq(back, d, text)
      end
    end
  end
end)

T.each("strings escape control characters only", {
  { 'a"b\\c', [["a\"b\\c"]] },
  { "\b\f\n\r\t", [["\b\f\n\r\t"]] },
  { "\0\1\31", [["\u0000\u0001\u001F"]] },
  { "\11\14", [["\u000B\u000E"]] },
  { "a/b", '"a/b"' },
  { "\127", '"\127"' },
  { "é😀", '"é😀"' },
  { "\255\128", '"\255\128"' },
  { "", '""' },
}, function(row)
  T.eq(json.encode(row[1]), row[2])
end)

T.each("scalars and the null sentinel", {
  { "nil", nil, "null" },
  { "null", json.null, "null" },
  { "true", true, "true" },
  { "false", false, "false" },
}, function(row)
  T.eq(json.encode(row[2]), row[3])
end)

local function marked(mt, t) return setmetatable(t or {}, mt) end

T.each("table shapes", {
  { "empty table", {}, "{}" },
  { "sequence", { 1, 2, 3 }, "[1,2,3]" },
  { "holes become null", { 1, nil, 3 }, "[1,null,3]" },
  { "null sentinel in an array", { json.null, 2 }, "[null,2]" },
  { "sequence with string keys", { 1, 2, x = 1 }, "[1,2]" },
  { "string keys only", { x = 1 }, '{"x":1}' },
  { "non-string keys of an object are dropped", { [1.5] = 1, [true] = 2, a = 3 }, '{"a":3}' },
  { "no index 1 is an object", { [2] = 1 }, "{}" },
  { "numeric-looking string keys stay strings", { ["1"] = 1 }, '{"1":1}' },
  { "array marker on an empty table", json.array(), "[]" },
  { "object marker on an empty table", json.object(), "{}" },
  { "array marker drops string keys", json.array({ 1, a = 2 }), "[1]" },
  { "object marker drops integer keys", json.object({ 1, 2, a = 3 }), '{"a":3}' },
  { "__jsontype array", marked({ __jsontype = "array" }, { a = 1 }), "[]" },
  { "any other __jsontype string is an object", marked({ __jsontype = "Array" }, { 1 }), "{}" },
  { "__jsontype that is not a string is ignored", marked({ __jsontype = 1 }, { 1 }), "[1]" },
  { "__index is ignored", marked({ __index = { 1, 2 } }), "{}" },
  { "__len is ignored", marked({ __len = function() return 3 end }), "{}" },
  { "__pairs is ignored", marked({ __pairs = function() return next, { a = 1 } end }, { b = 2 }), '{"b":2}' },
  { "nested", { a = { { b = {} } } }, '{"a":[{"b":{}}]}' },
}, function(row)
  T.eq(json.encode(row[2]), row[3])
end)

T.case("unsorted objects hold every string key once", function()
  local t = {}
  for i = 1, 200 do t["k" .. i] = i end
  T.same(json.decode(json.encode(t)), t)
end)

T.each("options", {
  { "empty_table_as_array", {}, { empty_table_as_array = true }, "[]" },
  { "empty_table_as_array keeps marked objects", json.object(), { empty_table_as_array = true }, "{}" },
  { "empty_table_as_array nested", { a = {} }, { empty_table_as_array = true }, '{"a":[]}' },
  { "sort_keys is bytewise at every level",
    { b = 1, a = 2, B = 3, aa = 4, ["a\0"] = 5, ["é"] = 6, z = { y = 1, x = 2 } },
    { sort_keys = true },
    '{"B":3,"a":2,"a\\u0000":5,"aa":4,"b":1,"z":{"x":2,"y":1},"é":6}' },
  { "pretty", { a = 1, b = { 1, 2 }, c = {}, d = json.array() }, { pretty = true, sort_keys = true },
    '{\n    "a": 1,\n    "b": [\n        1,\n        2\n    ],\n    "c": {},\n    "d": []\n}' },
  { "pretty scalar", 1, { pretty = true }, "1" },
  { "options are read by truthiness", { 1 }, { pretty = 0 }, "[\n    1\n]" },
  { "false options are off", { a = {} }, { pretty = false, empty_table_as_array = false }, '{"a":{}}' },
  { "max_depth allows its own depth", { { {} } }, { max_depth = 3 }, "[[{}]]" },
  { "max_depth given as float is truncated", { {} }, { max_depth = 2.9 }, "[{}]" },
  { "max_depth that is not a number is ignored", { {} }, { max_depth = "1" }, "[{}]" },
  { "no options table", { 1 }, nil, "[1]" },
}, function(row)
  T.eq(json.encode(row[2], row[3]), row[4])
end)

local function nest(n)
  local t = {}
  for _ = 2, n do t = { t } end
  return t
end

T.case("depth limit: 128 by default, max_depth otherwise", function()
  T.eq(json.encode(nest(128)), string.rep("[", 127) .. "{}" .. string.rep("]", 127))
  T.raises("nested too depth", json.encode, nest(129))
  T.raises("nested too depth", json.encode, { { {} } }, { max_depth = 2 })
  T.raises("nested too depth", json.encode, {}, { max_depth = 0 })
  T.raises("nested too depth", json.encode, {}, { max_depth = -5 })
  T.eq(json.encode(1, { max_depth = 0 }), "1")
  local deep = nest(100000)
  T.eq(#json.encode(deep, { max_depth = 200000 }), 2 * 100000)
end)

T.case("cycles stop at the depth limit, however large", function()
  local t = {}
  t[1] = t
  T.raises("nested too depth", json.encode, t)
  local o = {}
  o.self = o
  T.raises("nested too depth", json.encode, o, { sort_keys = true })
  T.raises("nested too depth", json.encode, o, { max_depth = math.maxinteger })
  T.raises("nested too depth", json.encode, t, { max_depth = 1e300 })
end)

T.each("values JSON cannot hold raise", {
  { "function", print, "unsupported value type : function" },
  { "function in a table", { a = { print } }, "unsupported value type : function" },
  { "full userdata", io.stdout, "unsupported value type : userdata" },
  { "thread", coroutine.create(print), "unsupported value type : thread" },
  { "NaN", 0 / 0, "error while encode double value." },
  { "inf", math.huge, "error while encode double value." },
  { "-inf in a table", { x = -math.huge }, "error while encode double value." },
}, function(row)
  T.raises(row[3], json.encode, row[2])
end)

T.case("options must be nil or a table", function()
  T.raisesWith("table expected, got number", json.encode, 1, 1)
  T.raisesWith("table expected, got string", json.encode, 1, "pretty")
  T.eq(json.encode(1, nil), "1")
end)

T.case("the encoder recovers after an error", function()
  pcall(json.encode, { 1, { 2, print } }, { pretty = true })
  T.eq(json.encode({ 1, { 2 } }), "[1,[2]]")
end)

T.case("object() and array() mark tables", function()
  local reg = debug.getregistry()
  local o, a = json.object(), json.array()
  T.eq(getmetatable(o), reg["json.object"])
  T.eq(getmetatable(a), reg["json.array"])
  T.eq(next(o), nil)
  local t = {}
  T.eq(json.array(t), t)
  T.eq(getmetatable(t), reg["json.array"])
  -- A table with its own metatable keeps it and gains the field.
  local mt = { __index = function() return 1 end }
  local u = setmetatable({}, mt)
  T.eq(json.object(u), u)
  T.eq(getmetatable(u), mt)
  T.eq(mt.__jsontype, "object")
  T.eq(type(mt.__index), "function")
  json.array(u)
  T.eq(mt.__jsontype, "array")
  T.raisesWith("table expected, got number", json.object, 5)
  T.raisesWith("table expected, got string", json.array, "x")
end)

T.case("re-marking a decoded table leaves the shared markers intact", function()
  local reg = debug.getregistry()
  local t = json.decode("[]")
  json.object(t)
  T.eq(getmetatable(t), reg["json.object"])
  T.eq(reg["json.array"].__jsontype, "array")
  T.eq(json.encode(json.decode("[]")), "[]")
  json.array(t)
  T.eq(getmetatable(t), reg["json.array"])
  T.eq(reg["json.object"].__jsontype, "object")
end)

T.case("module fields", function()
  T.eq(json._NAME, "rapidjson")
  T.eq(type(json._VERSION), "string")
  for _, name in ipairs { "decode", "encode", "load", "dump", "object", "array" } do
    T.eq(type(json[name]), "function", name)
  end
  T.eq(package.loaded.rapidjson, json)
end)

return T.run("encode")
