-- Harness for the pb scripts: every case runs in a fresh pb state (default options, empty
-- registry); failures are collected and raised together at the end so one run shows them all.
local pb = require "pb"

local T = {}
local cases = {}
local dir = os.getenv("PB_TEST_PROTO_DIR") or error("PB_TEST_PROTO_DIR is not set")

function T.path(name)
  return dir .. "/" .. name .. ".pb"
end

function T.schema(name)
  local f = assert(io.open(T.path(name), "rb"))
  local data = f:read("a")
  f:close()
  return data
end

-- Loads the named schemas into the current state.
function T.use(...)
  for _, name in ipairs { ... } do
    local ok = pb.load(T.schema(name))
    assert(ok, "cannot load schema " .. name)
  end
end

function T.case(name, fn)
  cases[#cases + 1] = { name = name, fn = fn }
end

local function show(v, seen)
  if type(v) == "string" then return string.format("%q", v) end
  if type(v) ~= "table" then
    if math.type(v) == "float" then return string.format("%.17g(float)", v) end
    return tostring(v)
  end
  seen = seen or {}
  if seen[v] then return "<cycle>" end
  seen[v] = true
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  local parts = {}
  for _, k in ipairs(keys) do parts[#parts + 1] = "[" .. show(k) .. "]=" .. show(v[k], seen) end
  return "{" .. table.concat(parts, ", ") .. "}"
end
T.show = show

local function same(a, b)
  if type(a) ~= type(b) then return false end
  if type(a) ~= "table" then
    if type(a) == "number" and math.type(a) ~= math.type(b) then return false end
    return a == b or (a ~= a and b ~= b)
  end
  for k, v in pairs(a) do
    if not same(v, b[k]) then return false end
  end
  for k in pairs(b) do
    if a[k] == nil then return false end
  end
  return true
end

-- Equality that also tells integers from floats and compares tables deeply (raw contents).
function T.eq(got, want, what)
  if not same(got, want) then
    error(string.format("%s: expected %s, got %s", what or "value", show(want), show(got)), 2)
  end
end

function T.truthy(v, what)
  if not v then error((what or "condition") .. " does not hold", 2) end
end

-- fn(...) must raise an error whose text contains `text` (plain match).
function T.raises(text, fn, ...)
  local ok, err = pcall(fn, ...)
  if ok then error(string.format("expected an error containing %q", text), 2) end
  if not tostring(err):find(text, 1, true) then
    error(string.format("error %q does not contain %q", tostring(err), text), 2)
  end
end

function T.hex(s)
  return pb.tohex(s)
end

function T.run()
  local failed = 0
  for _, c in ipairs(cases) do
    pb.state(nil)
    local ok, err = xpcall(c.fn, debug.traceback)
    pb.state(nil)
    collectgarbage()
    if ok then
      print("ok    " .. c.name)
    else
      failed = failed + 1
      print("FAIL  " .. c.name .. "\n" .. tostring(err))
    end
  end
  if failed > 0 then error(string.format("%d of %d cases failed", failed, #cases), 0) end
end

return T
