// The desktop picture chooser behind the scripts' Util.ReadWinTexture: the save-file dialog set up for
// pictures, then the chosen file fetched as a texture through the web request manager, whose callback
// gets the result. Desktop development environment only. Main loop.
#pragma once

#include <string>

#include "device/DllOpenFileDialog.h"
#include "http/WebRequestManager.h"

namespace velora {

class WinPictureChooser {
public:
    // Nothing happens when the dialog is cancelled (or outside the desktop environment, where it logs
    // a warning); the callback runs only when a texture request was made.
    static void ReadWinTexture(WebRequestManager::TextureResult callback);

    // The dialog record: picture filter, 256- and 64-character buffers, the streaming folder with
    // Windows separators, explorer style with file and path that must exist.
    static OpenDialogFile DialogRecord();
    // "file:///" and the path, its bytes outside the plain URL set percent-encoded so that the
    // request reads exactly that file.
    static std::string FileUrl(const std::string& path);
};

}  // namespace velora
