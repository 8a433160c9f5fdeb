#include "engine/SpriteAtlasManager.h"

namespace velora {

namespace {
struct Answerer {
    int id = 0;
    SpriteAtlasManager::Requested handler;
};
Answerer& Current() {
    static Answerer a;
    return a;
}
int nextId = 0;
}  // namespace

int SpriteAtlasManager::SetAtlasRequested(Requested handler) {
    Current() = {++nextId, std::move(handler)};
    return nextId;
}

void SpriteAtlasManager::RemoveAtlasRequested(int id) {
    if (Current().id == id) Current() = {};
}

bool SpriteAtlasManager::RequestAtlas(const std::string& atlasName, Deliver deliver) {
    if (!Current().handler) return false;
    // A copy: the handler may replace itself while it runs.
    Requested handler = Current().handler;
    handler(atlasName, std::move(deliver));
    return true;
}

}  // namespace velora
