local T = require "harness"
local json = require "rapidjson"

T.each("decode accepts any root value and surrounding white space", {
  { "1", 1 },
  { "-1", -1 },
  { '"x"', "x" },
  { "true", true },
  { "false", false },
  { " \t\r\n 7 \t\r\n", 7 },
}, function(row)
  T.eq(json.decode(row[1]), row[2])
end)

T.case("null decodes to the one sentinel, which keeps array lengths", function()
  T.eq(json.decode("null"), json.null)
  local t = json.decode("[1,null,3]")
  T.eq(#t, 3)
  T.eq(t[2], json.null)
  T.eq(json.decode('{"a":null}').a, json.null)
  T.eq(type(json.null), "userdata")
end)

T.each("invalid texts return nil and the parser's message with its offset", {
  { "", "The document is empty. (0)" },
  { "   ", "The document is empty. (3)" },
  { "x", "Invalid value. (0)" },
  { "tru", "Invalid value. (3)" },
  { "[1,]", "Invalid value. (3)" },
  { '{"a":1,}', "Missing a name for object member. (7)" },
  { "{", "Missing a name for object member. (1)" },
  { "[1 2]", "Missing a comma or ']' after an array element. (3)" },
  { "[1,2", "Missing a comma or ']' after an array element. (4)" },
  { '{"a" 1}', "Missing a colon after a name of object member. (5)" },
  { '{"a":1 "b":2}', "Missing a comma or '}' after an object member. (7)" },
  { "1 2", "The document root must not be followed by other values. (2)" },
  { "[1]]", "The document root must not be followed by other values. (3)" },
  { "01", "The document root must not be followed by other values. (1)" },
  { "1\0 2", "The document root must not be followed by other values. (1)" },
  { "// c\n1", "Invalid value. (0)" },
  { "/* c */1", "Invalid value. (0)" },
  { "NaN", "Invalid value. (0)" },
  { "-Infinity", "Invalid value. (1)" },
  { "'a'", "Invalid value. (0)" },
  { "\239\187\1911", "Invalid value. (0)" },
  { '"abc', "Missing a closing quotation mark in string. (4)" },
  { '"a\0b"', "Missing a closing quotation mark in string. (2)" },
  { '"a\tb"', "Invalid escape character in string. (2)" },
  { '"\\x"', "Invalid escape character in string. (1)" },
  { '"\\u12G4"', "Incorrect hex digit after \\u escape in string. (1)" },
  { '"\\uD800"', "The surrogate pair in string is invalid. (1)" },
  { '"\\uD800\\u0041"', "The surrogate pair in string is invalid. (1)" },
  { '"\\uDC00"', "The surrogate pair in string is invalid. (1)" },
  { '["ok", "x\\uDFFFy"]', "The surrogate pair in string is invalid. (9)" },
  { '{"\\uDC00":1}', "The surrogate pair in string is invalid. (2)" },
  { '["\\\\uDC00", "\\uDC01"]', "The surrogate pair in string is invalid. (13)" },
  { "1e400", "Number too big to be stored in double. (0)" },
  { "[1e400]", "Number too big to be stored in double. (1)" },
  { "1" .. string.rep("0", 400), "Number too big to be stored in double. (0)" },
  { "2e308", "Number too big to be stored in double. (0)" },
  { "[0, -1.79769348623157e308]", "Number too big to be stored in double. (4)" },
  { "-", "Invalid value. (1)" },
  { "1.", "Miss fraction part in number. (2)" },
  { "1e", "Miss exponent in number. (2)" },
}, function(row)
  local v, err = json.decode(row[1])
  T.eq(v, nil)
  T.eq(err, row[2])
end)

T.each("numbers keep Lua's integer and float subtypes", {
  { "0", 0 },
  { "-0", 0 },
  { "42", 42 },
  { "4294967296", 4294967296 },
  { "9223372036854775807", math.maxinteger },
  { "-9223372036854775808", math.mininteger },
  { "9223372036854775808", 2.0 ^ 63 },
  { "-9223372036854775809", -(2.0 ^ 63) },
  { "18446744073709551615", 2.0 ^ 64 },
  { "1.0", 1.0 },
  { "1e2", 100.0 },
  { "1E+2", 100.0 },
  { "-0.0", -0.0 },
  { "0.1", 0.1 },
  { "1e-400", 0.0 },
  { "0.1e309", 1e308 },
  { "2.2250738585072014e-308", 2.2250738585072014e-308 },
  { "5e-324", 5e-324 },
  { "2.4703282292062327e-324", 0.0 },
  { "-1e-400", -0.0 },
  { "0." .. string.rep("0", 400) .. "1", 0.0 },
  { "1.7976931348623158e308", 1.7976931348623157e308 },
  { "0e-30", 0.0 },
  { "0E-267", 0.0 },
  { "-0.000e-50", -0.0 },
  { "0.0e300", 0.0 },
}, function(row)
  T.eq(json.decode(row[1]), row[2])
end)

T.case("negative zero keeps its sign", function()
  T.eq(1 / json.decode("-0.0"), -math.huge)
  T.eq(1 / json.decode("-1e-400"), -math.huge)
end)

T.case("decimal texts read to the nearest double, like the C library", function()
  -- Deterministic bit patterns over the whole double range.
  local seed = 12345
  local function next64()
    seed = (seed * 6364136223846793005 + 1442695040888963407)
    return seed
  end
  for _ = 1, 3000 do
    local d = string.unpack("<d", string.pack("<i8", next64()))
    if d == d and d ~= math.huge and d ~= -math.huge then
      for _, fmt in ipairs { "%.17g", "%.15g", "%.6e" } do
        local text = string.format(fmt, d)
        if not text:find("[.e]") then text = text .. ".0" end
        T.eq(json.decode(text), tonumber(text), text)
      end
    end
  end
end)

T.each("strings unescape, and UTF-8 passes through unchecked", {
  { [["a\"b\\c\/d"]], 'a"b\\c/d' },
  { [["\b\f\n\r\t"]], "\b\f\n\r\t" },
  { [["\u0000"]], "\0" },
  { [["a\u0000b"]], "a\0b" },
  { [["\u00e9\u00E9"]], "éé" },
  { [["\u20AC"]], "€" },
  { [["\uD83D\uDE00"]], "😀" },
  { '"é😀"', "é😀" },
  { '"\255\254"', "\255\254" },
  { '"\237\176\128"', "\237\176\128" },
  { '"\127"', "\127" },
}, function(row)
  T.eq(json.decode(row[1]), row[2])
end)

T.case("the last of duplicate keys wins", function()
  T.eq(json.decode('{"a":1,"b":2,"a":3}').a, 3)
end)

T.case("decoded containers carry the shared markers and re-encode as they were", function()
  local reg = debug.getregistry()
  local a, o = json.decode("[]"), json.decode("{}")
  T.eq(getmetatable(a), reg["json.array"])
  T.eq(getmetatable(o), reg["json.object"])
  T.same(getmetatable(a), { __jsontype = "array" })
  T.same(getmetatable(o), { __jsontype = "object" })
  T.eq(json.encode(a), "[]")
  T.eq(json.encode(o, { empty_table_as_array = true }), "{}")
  T.same(json.decode('{"a":[1,{"b":[]}],"c":"d"}'), { a = { 1, { b = {} } }, c = "d" })
end)

T.case("deep nesting decodes without touching the C stack", function()
  local n = 100000
  local t = json.decode(string.rep("[", n) .. string.rep("]", n))
  local depth = 1
  while t[1] do
    t = t[1]
    depth = depth + 1
  end
  T.eq(depth, n)
  local o = json.decode(string.rep('{"a":', n) .. "1" .. string.rep("}", n))
  for _ = 1, n do o = o.a end
  T.eq(o, 1)
end)

T.case("nesting beyond the Lua stack's limit is a parse error, not a crash", function()
  local v, err = json.decode(string.rep("[", 1100000))
  T.eq(v, nil)
  assert(err:match("^Terminate parsing due to Handler error%. %(%d+%)$"), err)
  -- The module is still usable afterwards.
  T.eq(json.decode("[1]")[1], 1)
end)

T.case("only strings (or a pointer with a length) are accepted", function()
  T.raisesWith("string expected, got number", json.decode, 1)
  T.raisesWith("string expected, got no value", json.decode)
  T.raisesWith("string expected, got table", json.decode, {})
  local v, err = json.decode(json.null, 0)
  T.eq(v, nil)
  T.eq(err, "The document is empty. (0)")
  T.raisesWith("number expected", json.decode, json.null)
  T.raisesWith("null pointer", json.decode, json.null, 4)
end)

return T.run("decode")
