-- The first script the host runs once the lobby's bundles are loaded: the framework every module
-- uses, the per-frame entry points, and the hand-over to the main script.
Data = require("FrameWork/Util/Data")
Markup = require("FrameWork/Util/Markup")
Login = require("FrameWork/Net/Login")

-- What the sample has done so far; tools and tests read it.
Sample = {loggedIn = false, welcome = nil, screen = "loading"}

local updaters = {}
-- Calls fn(deltaTime) every frame until it returns true.
function EveryFrame(fn) updaters[#updaters + 1] = fn end

function Update(deltaTime, unscaledDeltaTime)
    for i = #updaters, 1, -1 do
        local ok, done = pcall(updaters[i], deltaTime)
        if not ok then print("frame function failed: " .. tostring(done)) end
        if not ok or done then table.remove(updaters, i) end
    end
end
function LateUpdate() end
function FixedUpdate(fixedDeltaTime) end

-- The main script signs the user in; the lobby follows the result through Sample.
LuaManager.Instance:StartLogin(function() Sample.loggedIn = true end)
