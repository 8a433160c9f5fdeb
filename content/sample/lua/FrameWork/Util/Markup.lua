-- The small markup of story texts, parsed with lpeg: *words* are emphasised (bold in rich text).
-- Also the parsers of the game server's text replies ("ok:<name>", "welcome <name>").
local lpeg = require("lpeg")
local P, C, Cs = lpeg.P, lpeg.C, lpeg.Cs

local Markup = {}

local emphasis = P("*") * C((1 - P("*")) ^ 1) * P("*") / function(words) return "<b>" .. words .. "</b>" end
local richText = Cs((emphasis + 1) ^ 0)

-- "a *b* c" -> "a <b>b</b> c"
function Markup.RichText(text) return richText:match(text) end

local rest = C(P(1) ^ 1)
local loginReply = P("ok:") * rest
local welcomePush = P("welcome ") * rest

function Markup.LoginName(reply) return loginReply:match(reply) end
function Markup.WelcomeName(push) return welcomePush:match(push) end

return Markup
