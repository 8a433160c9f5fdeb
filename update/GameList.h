// The module catalogue ("gamelist.json"): which bundles make up each content module, the module's Lua
// package and the scene it opens. Mapped field by field from JSON with exact key names; a key that is
// absent keeps its default, a key that is present must have its JSON type (numbers must be 32-bit
// integers), unknown keys are ignored.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velora {

// A catalogue that is not valid JSON or holds a value of the wrong type. what() names the place, e.g.
// "gameitem[2].file[0].lua: expected an integer, found a string".
class GameListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class GameList {
public:
    struct FileDetail {
        std::int32_t lua = 0;  // 1: script bundle; anything else: asset bundle
        std::string name;      // the bundle's file name as in the manifest

        std::string ToString() const;
        static FileDetail ToObject(std::string_view json);  // throws GameListError
    };

    struct GameItem {
        std::int32_t id = 0;     // module id; 1 is the lobby module
        std::string loadscene;   // scene opened once the module is entered; empty for none
        std::string luapackage;  // the module's Lua package folder
        std::vector<FileDetail> file;

        // First detail with exactly that name, or nullptr. Valid while the item lives unchanged.
        const FileDetail* GetFileInfo(std::string_view fileName) const;
        std::string ToString() const;
        static GameItem ToObject(std::string_view json);  // throws GameListError
    };

    std::vector<GameItem> gameitem;

    // First item with that id, in catalogue order, or nullptr. Valid while the list lives unchanged.
    const GameItem* GetGameItem(std::int32_t pkID) const;
    std::string ToString() const;  // compact JSON
    static GameList ToObject(std::string_view json);  // throws GameListError
};

}  // namespace velora
