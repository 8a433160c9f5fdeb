-- Run by flood.sh inside `velora lua`: connects to the game server, asks it to flood for SECONDS, and
-- lets frames pass while the packets come in. Prints the longest frame, the resident set (peak and
-- last) and how many packets reached the script receiver.
local port, seconds = tonumber(arg[1]), tonumber(arg[2] or "60")
local received = 0
function CSToLuaSendNetMsg(id, bytes, para) received = received + 1 end

local function rssKiB(field)
  for line in io.lines("/proc/self/status") do
    local v = line:match("^" .. field .. ":%s+(%d+)")
    if v then return tonumber(v) end
  end
end

local net = NetWorkManager.Instance
net:Connect("127.0.0.1", port)
local clock = function() return Time.realtimeSinceStartup end
local waitUntil = clock() + 5
while not net.simpleClient or not NetWorkManager.Instance:SendMessage(9010, tostring(seconds)) do
  if clock() > waitUntil then error("not connected to 127.0.0.1:" .. port) end
  coroutine.yield()
end

local start, last, longest, frames = clock(), clock(), 0, 0
while clock() - start < seconds do
  coroutine.yield()
  local now = clock()
  longest = math.max(longest, now - last)
  last, frames = now, frames + 1
end
print(string.format("flood %.0f s: %d frames, longest frame %.1f ms, %d packets delivered (%.0f/s), " ..
                    "RSS peak %.1f MB, RSS at end %.1f MB",
                    seconds, frames, longest * 1000, received, received / seconds,
                    rssKiB("VmHWM") / 1024, rssKiB("VmRSS") / 1024))
net:DisConnect(0)
