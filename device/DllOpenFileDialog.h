// The desktop's file dialogs: open, save and choose-folder, with the records the Windows common
// dialogs take. The Linux build has no such dialogs: the native layer's substitute answers them with
// a configured path (an empty one is a cancelled dialog), so desktop flows run unattended. Main loop.
#pragma once

#include <cstdint>
#include <string>

namespace velora {

// The open/save record, field for field the wide-character OPENFILENAME. Text fields hold UTF-8;
// character counts and offsets are in UTF-16 units, as the dialogs count them.
struct OpenDialogFile {
    static constexpr std::int32_t NativeSize = 152;  // the record's size on 64-bit Windows

    std::int32_t structSize = 0;
    std::intptr_t dlgOwner = 0;
    std::intptr_t instance = 0;
    std::string filter;  // description and pattern pairs, each ended by a NUL character
    std::string customFilter;
    std::int32_t maxCustFilter = 0;
    std::int32_t filterIndex = 0;
    std::string file;  // in: initial name; out: the chosen path
    std::int32_t maxFile = 0;
    std::string fileTitle;  // out: the chosen file's name without folder
    std::int32_t maxFileTitle = 0;
    std::string initialDir;
    std::string title;
    std::int32_t flags = 0;
    std::int16_t fileOffset = 0;     // out: offset of the name in `file`
    std::int16_t fileExtension = 0;  // out: offset of the extension in `file` (0: none)
    std::string defExt;
    std::intptr_t custData = 0;
    std::intptr_t hook = 0;
    std::string templateName;
    std::intptr_t reservedPtr = 0;
    std::int32_t reservedInt = 0;
    std::int32_t flagsEx = 0;
};

// The folder dialog's record, as BROWSEINFO.
struct OpenDialogDir {
    std::intptr_t hwndOwner = 0;
    std::intptr_t pidlRoot = 0;
    std::string pszDisplayName;  // out: the chosen folder's display name
    std::string lpszTitle;
    std::uint32_t ulFlags = 0;
    std::intptr_t lpfn = 0;
    std::intptr_t lParam = 0;
    std::int32_t iImage = 0;
};

class DllOpenFileDialog {
public:
    // True when the user chose a file; `file`, `fileTitle` and the offsets are filled in. A path
    // longer than `maxFile` (or a name longer than `maxFileTitle`) fails as the dialog does.
    static bool GetOpenFileName(OpenDialogFile& ofn);
    static bool GetSaveFileName(OpenDialogFile& ofn);
    // The chosen folder's item handle, 0 when cancelled.
    static std::intptr_t SHBrowseForFolder(OpenDialogDir& ofn);
    // True when the handle's path was written into `fileName`.
    static bool SHGetPathFromIDList(std::intptr_t pidl, std::string& fileName);
};

}  // namespace velora
