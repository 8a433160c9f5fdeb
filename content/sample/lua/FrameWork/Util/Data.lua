-- Data files of a Lua package (JSON catalogues, .pb schemas): from the Lua bundles in release, from
-- the loose Lua folder in development, so modules read their data the same way in both.
local json = require("rapidjson")
local Data = {}

function Data.Read(path)
    if AppConfig.LuaBundleMode then return LuaFileManager.Instance:ReadZipFile(path) end
    local file = io.open(AppConfig.LuaAssetsDir .. path, "rb")
    if not file then return nil end
    local bytes = file:read("a")
    file:close()
    return bytes
end

-- The decoded JSON value of a package file, or nil and the reason.
function Data.Json(path)
    local text = Data.Read(path)
    if not text then return nil, path .. " is missing" end
    local ok, value = pcall(json.decode, text)
    if not ok then return nil, path .. ": " .. tostring(value) end
    return value
end

-- A human size: 1536 -> "1.5 KB".
function Data.Size(bytes)
    if bytes >= 1024 * 1024 then return string.format("%.1f MB", bytes / 1024 / 1024) end
    if bytes >= 1024 then return string.format("%.1f KB", bytes / 1024) end
    return string.format("%d B", bytes)
end

return Data
