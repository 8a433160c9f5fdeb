#include "device/WinPictureChooser.h"

#include <algorithm>

#include "engine/Application.h"
#include "engine/Log.h"

namespace velora {

OpenDialogFile WinPictureChooser::DialogRecord() {
    OpenDialogFile ofn;
    ofn.structSize = OpenDialogFile::NativeSize;
    ofn.filter = std::string("图片文件(*.jpg*.png)") + '\0' + "*.jpg;*.png";
    ofn.file = std::string(256, '\0');
    ofn.maxFile = 256;
    ofn.fileTitle = std::string(64, '\0');
    ofn.maxFileTitle = 64;
    ofn.initialDir = Application::StreamingFolder();
    std::replace(ofn.initialDir.begin(), ofn.initialDir.end(), '/', '\\');
    ofn.flags = 530440;  // 0x81808: explorer style, file and path must exist, keep the working folder
    ofn.title = "窗口标题";
    return ofn;
}

std::string WinPictureChooser::FileUrl(const std::string& path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string_view rest = path;
    while (rest.starts_with('/')) rest.remove_prefix(1);  // "/home/a.png" -> file:///home/a.png
    std::string url = "file:///";
    for (unsigned char c : rest) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == ':' || c == '\\';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += digits[c >> 4];
            url += digits[c & 15];
        }
    }
    return url;
}

void WinPictureChooser::ReadWinTexture(WebRequestManager::TextureResult callback) {
    if (Application::Platform() != PlatformKind::WindowsEditor) {
        Log::Warning("Util.ReadWinTexture: the file dialog exists only in the desktop development environment");
        return;
    }
    OpenDialogFile ofn = DialogRecord();
    if (!DllOpenFileDialog::GetSaveFileName(ofn)) return;
    WebRequestManager* requests = WebRequestManager::Instance();
    if (requests == nullptr) {
        Log::Error("Util.ReadWinTexture: no WebRequestManager to load " + ofn.file);
        return;
    }
    requests->GetTexture(FileUrl(ofn.file), std::move(callback));
    Log::Info(ofn.file);
    Log::Info(ofn.fileTitle);
}

}  // namespace velora
