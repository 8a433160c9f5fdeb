-- The first script the host runs: loads the framework and defines the per-frame functions.
Strings = require("FrameWork/Util/Strings")

function Update(deltaTime, unscaledDeltaTime) end
function LateUpdate() end
function FixedUpdate(fixedDeltaTime) end
