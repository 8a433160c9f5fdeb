// The game-server network kind chosen in the first scene. The boot component inherits this holder so
// that its nested name is `MainGame::NetType` (and `MainGame::net_Test_In`), while the configuration
// records can name the type before the component exists.
#pragma once

namespace velora {

struct MainGameTypes {
    // Unscoped on purpose: the scripts see these as plain integers.
    enum NetType : int { net_Test_In = 0, net_Test_Out = 1 };
};

}  // namespace velora
