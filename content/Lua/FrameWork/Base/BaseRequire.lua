-- The base script of the built-in application package: the host runs it when the Lua environment
-- starts. Content trees replace it with their own framework; this one only defines the per-frame
-- entry points so that a bare package boots quietly.
function Update(deltaTime, unscaledDeltaTime) end
function LateUpdate() end
function FixedUpdate(fixedDeltaTime) end
