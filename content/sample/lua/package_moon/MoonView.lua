-- The story screen (the "StoryView" object of the Story scene): the picture, the pages decoded from
-- the module's protobuf data with their markup, the lullaby's length, and the way back to the lobby.
local pb = require("pb")
local MoonView = {}
MoonView.__index = MoonView

function MoonView.New() return setmetatable({page = 1}, MoonView) end

local function find(path) return SceneObject.Find("StoryCanvas/" .. path) end
local function setText(path, text) find(path):GetComponent("Text").text = text end

function MoonView:Start()
    Sample.screen = "story"
    local bytes = ResouseManager.LoadTextAsset("pages", "moon_bytes.bundle")
    self.story = assert(pb.decode("sample.Story", bytes and bytes.bytes or ""), "the story's pages do not decode")
    setText("Title", self.story.title)
    local picture = ResouseManager.LoadSpriteForBundle("moon.png", "moon_texture.bundle")
    if picture then find("Picture"):GetComponent("Image").sprite = picture end
    local clip = ResouseManager.LoadAudioClipFromRes("night.wav", "moon_audio.bundle")
    setText("Sound", clip and string.format("♪ lullaby  %.1f s", clip.length) or "♪ (no sound)")
    find("Next"):GetComponent("Button"):AddListener(function() self:Turn() end)
    find("Back"):GetComponent("Button"):AddListener(function()
        Sample.screen = "leaving"
        GameHelpUtil.BackToLobby()
    end)
    self:Show()
end

function MoonView:Show()
    local page = self.story.pages[self.page]
    setText("Page", Markup.RichText(page.text))
    setText("PageNumber", self.page .. " / " .. #self.story.pages)
end

function MoonView:Turn()
    self.page = self.page % #self.story.pages + 1
    self:Show()
end

return MoonView
