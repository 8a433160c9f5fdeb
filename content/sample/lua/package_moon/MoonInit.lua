-- The story module's init object: loads the story's schema into "pb" once; gc runs when the reader
-- goes back to the lobby.
local pb = require("pb")
local MoonInit = {}
MoonInit.__index = MoonInit

function MoonInit.New()
    local schema = LuaFileManager.Instance:LoadPBFile("package_moon/story.pb")
    assert(schema and pb.load(schema), "package_moon: the story schema does not load")
    return setmetatable({name = "story"}, MoonInit)
end

function MoonInit:gc()
    pb.clear("sample.Story")
    pb.clear("sample.Page")
    self.name = nil
end

return MoonInit
