-- The type registry: load and loadfile results, merging, placeholders, clearing, the type
-- information functions and garbage descriptor sets.
local pb = require "pb"
local T = require "pbtest"

local function pack(...) return { n = select("#", ...), ... } end

local function type_names()
  local names = {}
  for name in pb.types() do names[#names + 1] = name end
  table.sort(names)
  return names
end

T.case("load and loadfile return true and the position after the data", function()
  local data = T.schema("person")
  T.eq(pack(pb.load(data)), { n = 2, true, #data + 1 })
  T.eq(pack(pb.loadfile(T.path("scalars"))), { n = 2, true, #T.schema("scalars") + 1 })
  T.eq(pack(pb.load("")), { n = 2, true, 1 })
  T.raises("bad argument #1", pb.load, {})
  local missing = T.path("missing")
  T.eq(pack(pb.loadfile(missing)), { n = 3, nil, missing .. ": No such file or directory", 2 })
end)

T.case("loading the same file again is harmless", function()
  T.use("person")
  local before = type_names()
  local data = pb.encode("test.Person", { name = "a", phones = { { number = "1" } }, color = "BLUE" })
  T.use("person", "person")
  T.eq(type_names(), before)
  T.eq(pb.encode("test.Person", { name = "a", phones = { { number = "1" } }, color = "BLUE" }), data)
end)

T.case("referenced types are placeholders until their file arrives", function()
  T.use("user_only")
  T.eq(pack(pb.type("imp.User")), { n = 3, ".imp.User", "User", "message" })
  T.eq(pack(pb.type("imp.Base")), { n = 0 }, "a placeholder is not a loaded type")
  T.raises("does not exists", pb.encode, "imp.Base", {})
  pb.option("encode_order")
  T.eq(T.hex(pb.encode("imp.User", { base = { x = 1 }, name = "n" })), "0A 00 12 01 6E", "empty placeholder message")
  T.eq(pb.decode("imp.User", pb.fromhex "0A 02 08 01").base, {}, "its fields are unknown yet")
  T.eq(pb.decode("imp.User", pb.fromhex "20 01").level, 1, "placeholder enums decode as numbers")
  T.raises("can not encode unknown enum 'HIGH' at field 'level'", pb.encode, "imp.User", { level = "HIGH" })

  T.use("base")
  T.eq(T.hex(pb.encode("imp.User", { base = { x = 1 }, level = "HIGH" })), "0A 02 08 01 20 01")
  local t = pb.decode("imp.User", pb.fromhex "0A 04 08 01 10 01 1A 00 20 01")
  T.eq(t.base, { x = 1, level = "HIGH" })
  T.eq(t.more, { { x = 0, level = "LOW" } })
  T.eq(t.level, "HIGH")
end)

T.case("a changed definition adds fields and keeps old ones", function()
  T.use("evolve_v1")
  T.eq(pack(pb.field("evo.Thing", "extra")), { n = 0 })
  T.use("evolve_v2")
  T.eq(pack(pb.field("evo.Thing", "extra")), { n = 5, "extra", 3, "int32", nil, "packed" })
  T.use("evolve_v1")
  T.eq(select(2, pb.field("evo.Thing", "extra")), 3, "loading the older file does not remove it")
  T.eq(pb.decode("evo.Thing", pb.encode("evo.Thing", { id = 1, extra = { 4 } })), { id = 1, label = "", extra = { 4 } })
end)

T.case("clear(type) drops the type and fields of that type", function()
  T.use("person")
  pb.clear("test.Phone")
  T.eq(pack(pb.type("test.Phone")), { n = 0 })
  T.raises("does not exists", pb.encode, "test.Phone", {})
  T.raises("does not exists", pb.decode, "test.Phone", "")
  pb.option("encode_order")
  T.eq(T.hex(pb.encode("test.Person", { id = 1, phones = { { number = "1" } }, main = {} })), "10 01", "skipped on encode")
  T.eq(pb.decode("test.Person", pb.fromhex "10 01 22 03 0A 01 31 82 01 00"), { id = 1 }, "dropped on decode")
  T.use("person")
  T.eq(pack(pb.type("test.Phone")), { n = 3, ".test.Phone", "Phone", "message" }, "loading revives it")
  T.eq(pb.decode("test.Person", pb.fromhex "22 03 0A 01 31").phones, { { number = "1" } })
end)

T.case("clear(type, field) removes one field by name or number", function()
  T.use("person")
  pb.clear("test.Person", "email")
  pb.clear("test.Person", 2)
  T.eq(pack(pb.field("test.Person", "email")), { n = 0 })
  T.eq(pack(pb.field("test.Person", "id")), { n = 0 })
  T.eq(pb.encode("test.Person", { email = "x", id = 3 }), "")
  T.eq(pb.decode("test.Person", pb.fromhex "10 05 1A 01 78"), {}, "their data is skipped")
  pb.clear("test.Nope")
  pb.clear("test.Person", "nope")
end)

T.case("clear() empties the registry, defaults and hooks", function()
  T.use("person", "scalars")
  pb.hook("test.Phone", function() return "hooked" end)
  local d = pb.defaults("test.Person")
  pb.clear()
  T.eq(type_names(), {})
  T.eq(pack(pb.type("test.Person")), { n = 0 })
  T.use("person")
  T.eq(pb.hook("test.Phone"), nil, "hooks are gone")
  T.truthy(pb.defaults("test.Person") ~= d, "defaults are rebuilt")
  pb.option("enable_hooks")
  T.eq(pb.decode("test.Person", pb.fromhex "22 00").phones, { {} })
end)

T.case("pb.type and pb.types describe loaded types", function()
  T.use("person")
  T.eq(pack(pb.type("test.Person")), { n = 3, ".test.Person", "Person", "message" })
  T.eq(pack(pb.type(".test.Person")), { n = 3, ".test.Person", "Person", "message" })
  T.eq(pack(pb.type("test.Color")), { n = 3, ".test.Color", "Color", "enum" })
  T.eq(pack(pb.type("test.Person.ScoresEntry")), { n = 3, ".test.Person.ScoresEntry", "ScoresEntry", "map" })
  T.eq(pack(pb.type("test.WithGroup.Item")), { n = 3, ".test.WithGroup.Item", "Item", "message" })
  T.eq(pack(pb.type("Person")), { n = 0 })
  T.eq(type_names(), { ".test.Color", ".test.Person", ".test.Person.ScoresEntry", ".test.Phone",
                       ".test.WithGroup", ".test.WithGroup.Item" })
  local seen = {}
  for name, base, kind in pb.types() do seen[name] = base .. ":" .. kind end
  T.eq(seen[".test.Color"], "Color:enum")
end)

T.case("pb.field and pb.fields describe fields", function()
  T.use("person", "scalars")
  local cases = {
    { "test.Person", "email", { "email", 3, "string", "none@example.com", "optional" } },
    { "test.Person", "name", { "name", 1, "string", nil, "optional" } },   -- required reads as optional
    { "test.Person", 4, { "phones", 4, ".test.Phone", nil, "repeated" } },
    { "test.Person", "color", { "color", 5, ".test.Color", "GREEN", "optional" } },
    { "test.Person", "num", { "num", 11, "int32", nil, "optional", "choice", 0 } },
    { "test.Person", "scores", { "scores", 15, ".test.Person.ScoresEntry", nil, "repeated" } },
    { "test.Person", "blob", { "blob", 10, "bytes", "a\\001b", "optional" } },
    { "test.WithGroup", "item", { "item", 1, "group", nil, "optional" } },
    { "test3.Oneofs", "s", { "s", 2, "string", nil, "optional", "pick", 0 } },
    { "test3.Repeated", "d", { "d", 5, "double", nil, "packed" } },
  }
  for _, c in ipairs(cases) do
    local got = pack(pb.field(c[1], c[2]))
    local want = { n = #c[3] == 5 and 5 or 7, table.unpack(c[3], 1, 7) }
    want.n = c[3][6] and 7 or 5
    T.eq(got, want, c[1] .. "." .. tostring(c[2]))
  end
  T.eq(pack(pb.field("test.Person", "nope")), { n = 0 })
  T.eq(pack(pb.field("test.Person", 99)), { n = 0 })
  T.eq(pack(pb.field("test.Nope", "x")), { n = 0 })
  local names = {}
  for name, number in pb.fields("test.Phone") do names[#names + 1] = name .. "=" .. number end
  T.eq(names, { "number=1", "kind=2" })
  local count = 0
  for _ in pb.fields("test.Person") do count = count + 1 end
  T.eq(count, 17, "declared fields plus the extension")
  for _ in pb.fields("test.Nope") do error("no fields expected") end
  local values = {}
  for name, number in pb.fields("test.Color") do values[#values + 1] = name .. " " .. number end
  T.eq(values, { "RED 0", "GREEN 1", "BLUE 2" }, "an enum's fields are its values")
end)

T.case("pb.enum maps names and numbers both ways", function()
  T.use("person", "scalars")
  local cases = {
    { "test.Color", "BLUE", 2 }, { "test.Color", 1, "GREEN" }, { ".test.Color", "RED", 0 },
    { "test3.Alias", 1, "A_UNO" }, { "test3.Alias", "A_ONE", 1 },
    { "test.Person", "email", 3 }, { "test.Person", 3, "email" },
  }
  for _, c in ipairs(cases) do
    T.eq(pb.enum(c[1], c[2]), c[3], c[1] .. " " .. tostring(c[2]))
  end
  T.eq(pack(pb.enum("test.Color", "PINK")), { n = 0 })
  T.eq(pack(pb.enum("test.Color", 9)), { n = 0 })
  T.eq(pack(pb.enum("test.Nope", 1)), { n = 0 })
end)

T.case("garbage and truncated descriptor sets load leniently", function()
  local ok, pos = pb.load("\255\255\255")
  T.eq({ ok, pos }, { false, 1 })
  local data = T.schema("person")
  for _, cut in ipairs { 1, 10, #data // 3, #data // 2, #data - 1 } do
    pb.state(nil)
    ok, pos = pb.load(data:sub(1, cut))
    T.eq(type(ok), "boolean")
    T.truthy(math.type(pos) == "integer" and pos >= 1 and pos <= cut + 1, "position inside the input")
    for name in pb.types() do
      pcall(pb.encode, name, {})
      pcall(pb.decode, name, "\8\1\18\0")
    end
  end
  pb.state(nil)
  ok = pb.load(data:sub(1, #data - 1))
  T.eq(ok, true, "a truncated set still gives what it could read")
  T.truthy(pb.type("test.Person"), "the types before the cut are there")
  math.randomseed(7)
  for _ = 1, 300 do
    local chars = {}
    for i = 1, math.random(0, 200) do chars[i] = string.char(math.random(0, 255)) end
    local r1, r2 = pb.load(table.concat(chars))
    T.eq(type(r1), "boolean")
    T.eq(math.type(r2), "integer")
  end
  -- mutated real sets exercise the loader on near-valid descriptors
  for _ = 1, 300 do
    local at = math.random(#data)
    pb.load(data:sub(1, at - 1) .. string.char(math.random(0, 255)) .. data:sub(at + 1))
  end
  for name in pb.types() do
    pcall(pb.decode, name, pb.fromhex "08 01 12 02 08 01 1A 01 61 22 00 2A 02 01 02")
    pcall(pb.encode, name, { name = "x", id = 1, phones = { {} }, scores = { a = 1 } })
    for _ in pb.fields(name) do end
  end
end)

T.run()
