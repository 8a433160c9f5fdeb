local T = require "harness"
local json = require "rapidjson"

T.case("finalizers that use the module while it decodes do not disturb it", function()
  local ran, armed = 0, true
  local function arm()
    setmetatable({}, { __gc = function()
      if not armed then return end
      ran = ran + 1
      assert(json.encode(json.decode('[1,{"a":"b"}]')) == '[1,{"a":"b"}]')
      arm()
    end })
  end
  local parts = {}
  for i = 1, 300 do parts[i] = string.format('{"k%d":[%d,"v%d",{"n":null}]}', i, i, i) end
  local text = "[" .. table.concat(parts, ",") .. "]"
  collectgarbage("incremental", 100, 400)
  arm()
  local value = json.decode(text)
  armed = false
  collectgarbage("incremental", 200, 100)
  assert(ran > 0, "no finalizer ran during the decode")
  T.eq(#value, 300)
  T.eq(value[123]["k123"][2], "v123")
  T.eq(json.encode(value), text)
end)

return T.run("reentry")
