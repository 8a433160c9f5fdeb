-- A small table-driven test harness shared by the module's Lua tests. It runs both under the
-- standalone interpreter and inside the C++ host test, so it never calls os.exit: run() raises
-- when a case failed.
local M = {}

local cases = {}

function M.case(name, fn)
  cases[#cases + 1] = { name = name, fn = fn }
end

-- Runs fn(row) for every row of a table of cases; a failing row names its index and label.
function M.each(name, rows, fn)
  M.case(name, function()
    for i, row in ipairs(rows) do
      local ok, err = pcall(fn, row)
      if not ok then
        error(string.format("row %d (%s): %s", i, tostring(row[1]), tostring(err)), 0)
      end
    end
  end)
end

local function show(v)
  if type(v) == "string" then return string.format("%q", v) end
  if math.type(v) == "float" then return string.format("%.17g (float)", v) end
  return tostring(v)
end

-- Same value and, for numbers, same subtype (1 and 1.0 differ).
function M.eq(actual, expected, what)
  local same = actual == expected and math.type(actual) == math.type(expected)
  if not same and actual ~= actual and expected ~= expected then same = true end
  if not same then
    error(string.format("%sexpected %s, got %s", what and (what .. ": ") or "", show(expected), show(actual)), 2)
  end
end

local function deep(a, b, path)
  if type(a) ~= "table" or type(b) ~= "table" then
    if a == b and math.type(a) == math.type(b) then return nil end
    return string.format("at %s: %s ~= %s", path, show(a), show(b))
  end
  for k, v in pairs(a) do
    local why = deep(v, b[k], path .. "." .. tostring(k))
    if why then return why end
  end
  for k in pairs(b) do
    if a[k] == nil then return string.format("at %s.%s: missing", path, tostring(k)) end
  end
  return nil
end

-- Structural equality of tables (metatables not compared).
function M.same(actual, expected, what)
  local why = deep(actual, expected, "root")
  if why then error((what and (what .. ": ") or "") .. why, 2) end
end

-- fn must raise exactly `message`.
function M.raises(message, fn, ...)
  local ok, err = pcall(fn, ...)
  if ok then error("expected the error " .. show(message) .. ", got none", 2) end
  if tostring(err) ~= message then
    error("expected the error " .. show(message) .. ", got " .. show(tostring(err)), 2)
  end
end

-- fn must raise an error whose message contains `fragment` (plain match).
function M.raisesWith(fragment, fn, ...)
  local ok, err = pcall(fn, ...)
  if ok then error("expected an error containing " .. show(fragment) .. ", got none", 2) end
  if not tostring(err):find(fragment, 1, true) then
    error("expected an error containing " .. show(fragment) .. ", got " .. show(tostring(err)), 2)
  end
end

function M.run(title)
  local failed, messages = 0, {}
  for _, c in ipairs(cases) do
    local ok, err = xpcall(c.fn, debug.traceback)
    if not ok then
      failed = failed + 1
      messages[#messages + 1] = c.name .. ": " .. tostring(err)
      print("FAIL " .. c.name .. "\n  " .. tostring(err))
    end
  end
  local passed = #cases - failed
  print(string.format("%s: %d passed, %d failed", title or "lua", passed, failed))
  cases = {}
  if failed > 0 then error(table.concat(messages, "\n"), 0) end
end

return M
