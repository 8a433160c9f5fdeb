-- The lobby screen (the "LobbyView" object of the Lobby scene): lists the stories, downloads a story
-- module on demand with its progress on screen, and enters it.
local LobbyView = {}
LobbyView.__index = LobbyView

local ITEM_HEIGHT = 200

function LobbyView.New() return setmetatable({}, LobbyView) end

local function find(path) return SceneObject.Find("LobbyCanvas/" .. path, true) end
local function setText(object, text) object:GetComponent("Text").text = text end

function LobbyView:Start()
    Sample.screen = "lobby"
    if Main_LoadingUI.Instance then
        Main_LoadingUI.Instance:ReportStep(ResUpdateManager.UpdateType.LoadingSuc)
        Main_LoadingUI.Instance:CtrLoadingObjActive(false)
    end
    self.welcome = find("Welcome")
    EveryFrame(function()
        if not Sample.loggedIn or not self.welcome or not Object.IsAlive(self.welcome) then return not self.welcome end
        setText(self.welcome, Sample.welcome or "")
        return true
    end)
    local stories = GameManager.Instance.MInitLuaTable and GameManager.Instance.MInitLuaTable.stories or {}
    self.items = {}
    local template = find("List/StoryItem")
    for i, story in ipairs(stories) do
        local item = Object.Instantiate(template, find("List"))
        item.name = "Story_" .. story.module
        item.layoutRect.anchoredPosition = Vec2(0, -(i - 1) * ITEM_HEIGHT)
        item:SetActive(true)
        setText(item:Find("Title"), story.title)
        local cover = ResouseManager.LoadSpriteForBundle("cover.png", "lobby_texture.bundle")
        if cover then item:Find("Cover"):GetComponent("Image").sprite = cover end
        item:GetComponent("Button"):AddListener(function() self:Open(story) end)
        self.items[story.module] = item
        self:ShowBadge(story)
    end
end

function LobbyView:ShowBadge(story)
    local status = ResUpdateManager.Instance:GetDownLoadStatus(story.module)
    local badge = status == 0 and (story.minutes .. " min · ready")
        or status == 2 and "downloading…"
        or ("tap to download " .. LoadConfigFiles.GetNeedUpdateSize(story.module))
    setText(self.items[story.module]:Find("Badge"), badge)
end

-- Enters the story's module, downloading it first when its files are not here yet.
function LobbyView:Open(story)
    if ResUpdateManager.Instance:GetDownLoadStatus(story.module) == 0 then
        Sample.screen = "entering"
        GameHelpUtil.LoadSomeModule(story.module)
        return
    end
    local panel, bar, label = find("Download"), find("Download/Bar"):GetComponent("Slider"), find("Download/Label")
    panel:SetActive(true)
    setText(label, "Downloading " .. story.title .. "…")
    GameEvent.RegisterEvent("Lobby", GameEventType.Res_UpdateProgress, function(fraction, id, got, total)
        if id ~= story.module or not Object.IsAlive(panel) then return end
        bar.value = fraction
        setText(label, string.format("Downloading %d%%  (%s of %s)", math.floor(fraction * 100 + 0.5),
                                     Data.Size(got), Data.Size(total)))
    end)
    GameEvent.RegisterEvent("Lobby", GameEventType.Res_EndUpdate, function(id)
        if id ~= story.module then return end
        GameEvent.RemoveEvent("Lobby")
        Sample.screen = "entering"
        GameHelpUtil.LoadSomeModule(story.module)
    end)
    GameHelpUtil.LoadSomeModule(story.module)  -- queues the download
    self:ShowBadge(story)
end

function LobbyView:OnDestroy() GameEvent.RemoveEvent("Lobby") end

return LobbyView
