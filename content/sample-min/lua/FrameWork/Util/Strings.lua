-- Texts with characters outside ASCII, so packing is checked on more than plain letters.
local Strings = {}
Strings.welcome = "欢迎 · Willkommen · ようこそ"
Strings.moon = "🌙 good night"
return Strings
