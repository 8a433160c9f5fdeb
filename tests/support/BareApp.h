// The smallest application package the host boots, for tests that must not depend on the shipped one:
// app.json with a script key, and a first scene whose one object carries the boot component.
#pragma once

#include <string>

#include "support/TempFolder.h"

namespace velora::test {

// Writes the package to `dir`/app and returns that folder. `extraComponents` (",{...}" entries) go on
// the boot object after the boot component.
inline std::string WriteBareApp(const TempFolder& dir, const std::string& extraComponents = "") {
    dir.Write("app/app.json", R"({"scriptKey": "0123456789abcdef"})");
    dir.Write("app/builtin/Boot.scene",
              R"({"name": "Boot", "children": [{"name": "MainGame", "components": [{"type": "MainGame"})" +
                  extraComponents + "]}]}");
    return (dir / "app").string();
}

}  // namespace velora::test
