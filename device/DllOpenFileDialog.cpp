#include "device/DllOpenFileDialog.h"

#include <algorithm>
#include <vector>

#include "engine/Log.h"
#include "engine/NativeBridge.h"
#include "util/TextEncoding.h"

namespace velora {

namespace {

// The two system libraries, resolved on first use and kept.
const NativeObject& Comdlg32() {
    static const NativeObject library("Comdlg32.dll");
    return library;
}
const NativeObject& Shell32() {
    static const NativeObject library("shell32.dll");
    return library;
}

// Item handles of the folders chosen so far; a handle is its index + 1.
std::vector<std::string>& ChosenFolders() {
    static std::vector<std::string> folders;
    return folders;
}

std::size_t Units(std::string_view utf8) { return TextEncoding::Utf8ToUtf16(utf8).size(); }

// Text up to the first NUL: what a character buffer holds.
std::string BufferText(const std::string& buffer) { return buffer.substr(0, buffer.find('\0')); }

bool RunFileDialog(const char* function, OpenDialogFile& ofn) {
    const std::string path = NativeBridge::Call<std::string>(
        Comdlg32(), function, {ofn.title, ofn.initialDir, ofn.filter, BufferText(ofn.file), ofn.flags});
    if (path.empty()) return false;

    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (Units(path) + 1 > static_cast<std::size_t>(std::max(ofn.maxFile, 0))) {
        Log::Warning(std::string(function) + ": the chosen path does not fit the file buffer of " +
                     std::to_string(ofn.maxFile) + " characters: " + path);
        return false;
    }
    if (ofn.maxFileTitle > 0 && Units(name) + 1 > static_cast<std::size_t>(ofn.maxFileTitle)) {
        Log::Warning(std::string(function) + ": the chosen name does not fit the title buffer of " +
                     std::to_string(ofn.maxFileTitle) + " characters: " + name);
        return false;
    }
    const std::size_t nameOffset = slash == std::string::npos ? 0 : Units(path.substr(0, slash + 1));
    const std::size_t dot = name.find_last_of('.');
    ofn.file = path;
    if (ofn.maxFileTitle > 0) ofn.fileTitle = name;
    ofn.fileOffset = static_cast<std::int16_t>(nameOffset);
    ofn.fileExtension =
        dot == std::string::npos ? 0 : static_cast<std::int16_t>(nameOffset + Units(name.substr(0, dot + 1)));
    return true;
}

}  // namespace

bool DllOpenFileDialog::GetOpenFileName(OpenDialogFile& ofn) { return RunFileDialog("GetOpenFileName", ofn); }

bool DllOpenFileDialog::GetSaveFileName(OpenDialogFile& ofn) { return RunFileDialog("GetSaveFileName", ofn); }

std::intptr_t DllOpenFileDialog::SHBrowseForFolder(OpenDialogDir& ofn) {
    const std::string path = NativeBridge::Call<std::string>(
        Shell32(), "SHBrowseForFolder", {ofn.lpszTitle, static_cast<std::int64_t>(ofn.ulFlags)});
    if (path.empty()) return 0;
    std::string trimmed = path;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
    const std::size_t slash = trimmed.find_last_of("/\\");
    ofn.pszDisplayName = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    ChosenFolders().push_back(path);
    return static_cast<std::intptr_t>(ChosenFolders().size());
}

bool DllOpenFileDialog::SHGetPathFromIDList(std::intptr_t pidl, std::string& fileName) {
    const auto& folders = ChosenFolders();
    if (pidl <= 0 || static_cast<std::size_t>(pidl) > folders.size()) return false;
    fileName = folders[static_cast<std::size_t>(pidl) - 1];
    return true;
}

}  // namespace velora
