-- The main script: takes over once the host has started the scripts.
function LuaMain()
    print(Strings.welcome)
end
