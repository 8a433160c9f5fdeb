-- The story module's init object; gc is called when the user leaves the module.
local StoryInit = {}
StoryInit.__index = StoryInit

function StoryInit.New()
    return setmetatable({name = "story"}, StoryInit)
end

function StoryInit:gc()
    self.name = nil
end

return StoryInit
