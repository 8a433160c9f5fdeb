-- Hooks (decode and encode, messages and enums, registry changes from inside a hook), state
-- objects, options, the hex helpers and pb.io.
local pb = require "pb"
local pbio = require "pb.io"
local T = require "pbtest"

local function bytes(hex) return pb.fromhex(hex) end

T.case("decode hooks run only when enabled and their result replaces the value", function()
  T.use("person")
  local calls = 0
  T.eq(pb.hook("test.Phone", function(t) calls = calls + 1; return "phone:" .. t.number end), nil)
  local data = pb.encode("test.Person", { phones = { { number = "1" }, { number = "2" } }, main = { number = "3" } })
  T.eq(pb.decode("test.Person", data).phones[1].number, "1", "disabled by default")
  T.eq(calls, 0)
  pb.option("enable_hooks")
  local t = pb.decode("test.Person", data)
  T.eq(t.phones, { "phone:1", "phone:2" })
  T.eq(t.main, "phone:3")
  pb.hook("test.Person", function(p) p.seen = true end)  -- nil result keeps the table
  T.eq(pb.decode("test.Person", data).seen, true, "top-level hook")
  pb.hook("test.Color", function(v) return v:lower() end)
  T.eq(pb.decode("test.Person", bytes "28 02").color, "blue", "enum hook")
  local previous = pb.hook("test.Color", nil)
  T.eq(type(previous), "function", "setting returns the previous hook")
  T.eq(pb.hook("test.Color"), nil, "cleared")
  pb.option("disable_hooks")
  T.eq(pb.decode("test.Person", data).phones[1].number, "1")
  T.raises("bad argument #2", pb.hook, "test.Phone", 5)
  T.raises("bad argument #1 to 'pb.hook' (type not found)", pb.hook, "test.Nope", print)
  T.raises("bad argument #1 to 'pb.hook' (type not found)", pb.hook, "test.Nope")
  T.raises("bad argument #1 to 'pb.encode_hook' (type not found)", pb.encode_hook, "test.Nope", print)
end)

T.case("encode hooks run before encoding when enabled", function()
  T.use("person")
  pb.encode_hook("test.Phone", function(v)
    if type(v) == "string" then return { number = v } end
  end)
  pb.encode_hook("test.Color", function(v) return type(v) == "string" and v:upper() or v end)
  T.raises("table expected at field 'phones', got string", pb.encode, "test.Person", { phones = { "12" } })
  pb.option("enable_enchooks")
  pb.option("encode_order")
  T.eq(T.hex(pb.encode("test.Person", { phones = { "12", { number = "3" } }, color = "blue" })),
    "22 04 0A 02 31 32 22 03 0A 01 33 28 02")
  pb.encode_hook("test.Person", function(p) return { id = p.user_id } end)
  T.eq(T.hex(pb.encode("test.Person", { user_id = 7 })), "10 07", "top-level encode hook")
  T.eq(type(pb.encode_hook("test.Person", nil)), "function")
  pb.option("disable_enchooks")
  T.raises("can not encode unknown enum 'blue'", pb.encode, "test.Person", { color = "blue" })
end)

T.case("hooks may load, clear or swap state while a decode or encode is running", function()
  T.use("person", "scalars")
  local data = pb.encode("test.Person", { phones = { { number = "1" }, { number = "2" } }, id = 4, main = { number = "x" } })
  pb.option("enable_hooks")
  pb.hook("test.Phone", function(t)
    pb.clear()
    collectgarbage()
    T.use("person")
    return t
  end)
  local ok, t = pcall(pb.decode, "test.Person", data)
  T.truthy(ok, "decode survives a cleared registry: " .. tostring(t))
  T.eq(t.phones[1].number, "1")
  collectgarbage()

  pb.state(nil)
  T.use("person")
  pb.option("enable_enchooks")
  pb.encode_hook("test.Phone", function(v)
    pb.clear("test.Person")
    pb.clear("test.Phone", "number")
    T.use("scalars")
    return v
  end)
  ok = pcall(pb.encode, "test.Person", { phones = { { number = "1" }, { number = "2" } } })
  T.truthy(ok, "encode survives type changes")

  pb.state(nil)
  T.use("person")
  pb.option("enable_hooks")
  local other
  pb.hook("test.Phone", function(v)
    other = other or pb.state(nil)     -- detach the running state
    return v
  end)
  t = pb.decode("test.Person", data)
  T.eq(t.phones[2].number, "2", "the detached state finishes the decode")
  T.eq(pb.type("test.Person"), nil, "a fresh state is in place")
  pb.state(other)
  T.eq(pb.type("test.Person"), ".test.Person")
end)

T.case("a hook that loads a newer schema mid-call lets the rest of the call use it", function()
  T.use("evolve_v1")
  pb.option("enable_hooks")
  local loaded = false
  pb.hook("evo.Thing", function(t)
    if not loaded then loaded = true; T.use("evolve_v2") end
    return t
  end)
  -- things = { {id = 1}, {id = 2, extra = {5}} }; field 3 is unknown until the hook loads v2
  local t = pb.decode("evo.Box", bytes "0A 02 08 01 0A 05 08 02 1A 01 05")
  T.eq(t.things[1], { id = 1, label = "" })
  T.eq(t.things[2].extra, { 5 })

  pb.state(nil)
  T.use("evolve_v1")
  pb.option("enable_enchooks")
  pb.option("encode_order")
  loaded = false
  pb.encode_hook("evo.Thing", function(v)
    if not loaded then loaded = true; T.use("evolve_v2") end
    return v
  end)
  -- the hook runs before its value is encoded, so even the first thing gets the new field
  T.eq(T.hex(pb.encode("evo.Box", { things = { { id = 1, extra = { 7 } }, { id = 2, extra = { 5 } } } })),
    "0A 05 08 01 1A 01 07 0A 05 08 02 1A 01 05")
end)

T.case("errors raised by hooks propagate and leave the state usable", function()
  T.use("person")
  pb.option("enable_hooks")
  pb.hook("test.Phone", function() error("boom") end)
  T.raises("boom", pb.decode, "test.Person", pb.encode("test.Person", { phones = { {} } }))
  pb.hook("test.Phone", nil)
  T.eq(pb.decode("test.Person", bytes "22 00").phones, { {} })
  pb.option("enable_enchooks")
  pb.encode_hook("test.Phone", function() error({ code = 7 }) end)
  local ok, err = pcall(pb.encode, "test.Person", { main = {} })
  T.eq({ ok, type(err) == "table" and err.code }, { false, 7 }, "error values pass through unchanged")
  pb.encode_hook("test.Phone", nil)
  T.eq(T.hex(pb.encode("test.Person", { main = {} })), "82 01 00")
end)

T.case("pb.state swaps whole registries with their options", function()
  local first = pb.state()
  T.truthy(pb.state() == first, "pb.state() returns the current state")
  T.use("person")
  pb.option("enum_as_value")
  T.truthy(pb.state(nil) == first, "pb.state(nil) returns the detached state")
  T.eq(pb.type("test.Person"), nil, "a fresh state after detaching")
  local second = pb.state()
  T.truthy(second ~= first)
  T.use("person")
  T.eq(pb.decode("test.Person", bytes "28 02").color, "BLUE", "options belong to the state")
  T.truthy(pb.state(first) == second, "pb.state(s) returns the previous state")
  T.eq(pb.decode("test.Person", bytes "28 02").color, 2)
  T.raises("bad argument #1", pb.state, {})
  pb.state(nil)
  T.eq(pb.state(nil), nil, "nothing installed")
end)

T.case("every option name is accepted and unknown names raise", function()
  for _, name in ipairs { "enum_as_name", "enum_as_value", "int64_as_number", "int64_as_string",
                          "int64_as_hexstring", "auto_default_values", "no_default_values",
                          "use_default_values", "use_default_metatable", "decode_default_array",
                          "no_decode_default_array", "decode_default_message", "no_decode_default_message",
                          "encode_default_values", "no_encode_default_values", "encode_order",
                          "no_encode_order", "enable_hooks", "disable_hooks", "enable_enchooks",
                          "disable_enchooks" } do
    pb.option(name)
  end
  T.raises("invalid option 'nope'", pb.option, "nope")
end)

T.case("hex helpers", function()
  local cases = {
    { pb.tohex("\1\10\255"), "01 0A FF" },
    { pb.tohex(""), "" },
    { pb.tohex("abc", 2), "62 63" },
    { pb.tohex("abc", -1), "63" },
    { pb.tohex("abcd", 2, 3), "62 63" },
    { pb.tohex("abc", 3, 2), "" },
    { pb.fromhex("01 0a FF"), "\1\10\255" },
    { pb.fromhex("AB:cd-ef\n"), "\171\205\239" },
    { pb.fromhex("abc"), "\171" },            -- a lone last digit is dropped
    { pb.fromhex("zz"), "" },
    { pb.result("abcdef", 2, 4), "bcd" },
    { pb.result("abcdef", -2), "ef" },
  }
  for i, c in ipairs(cases) do T.eq(c[1], c[2], "case " .. i) end
  local all = {}
  for i = 0, 255 do all[#all + 1] = string.char(i) end
  all = table.concat(all)
  T.eq(pb.fromhex(pb.tohex(all)), all, "round trip of every byte")
end)

T.case("pb.io reads and dumps files and reports failures", function()
  local path = os.tmpname()
  T.eq(pbio.dump(path, "ab", "\0c"), true)
  T.eq(pbio.read(path), "ab\0c")
  os.remove(path)
  local r = { pbio.read("/nonexistent/pb/file") }
  T.eq({ r[1], r[2] }, { nil, "/nonexistent/pb/file: No such file or directory" })
  r = { pbio.dump("/nonexistent/pb/file", "x") }
  T.eq({ r[1], r[2] }, { nil, "/nonexistent/pb/file: No such file or directory" })
  T.eq(pbio.write(""), true)
  T.raises("bad argument", pbio.dump, path, {})
  T.truthy(package.loaded["pb.io"] == pbio)
end)

T.run()
