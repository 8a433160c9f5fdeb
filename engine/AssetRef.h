// Who keeps an asset alive. An asset loaded from a bundle belongs to its bundle and dies when the
// bundle unloads its objects; everything else (built-in resources, textures made from files, sprites
// made around a texture) is "loose": owned by shared_ptr, and alive while someone holds it.
//
// AssetOwnership remembers the shared owner of every loose asset, so that code given a plain pointer
// can still take a strong reference. AssetRef<T> is what holders keep across frames: strong for a
// loose asset, a handle for a bundle asset (which reads as empty once its bundle is unloaded). Either
// way Get() never dangles.
#pragma once

#include <concepts>
#include <memory>

#include "engine/Object.h"

namespace velora {

class AssetOwnership {
public:
    // Takes ownership; the returned pointer (and its copies) own the asset from now on. Any thread.
    template <class T>
        requires std::derived_from<T, Object>
    static std::shared_ptr<T> Share(std::unique_ptr<T> asset) {
        if (!asset) return nullptr;
        std::shared_ptr<T> owned(asset.release(), [](T* p) {
            Forget(p);
            delete p;
        });
        Remember(owned.get(), owned);
        return owned;
    }
    template <class T, class... A>
        requires std::derived_from<T, Object>
    static std::shared_ptr<T> Make(A&&... args) {
        return Share(std::make_unique<T>(std::forward<A>(args)...));
    }

    // `part` lives inside the loose asset `whole` (a sprite of an atlas): whoever holds the part keeps
    // the whole alive. The part forgets itself when it is destroyed (ForgetPart).
    static void SharePart(const Object* part, const std::shared_ptr<Object>& whole);
    static void ForgetPart(const Object* part) { Forget(part); }

    // The owner of a loose asset (or of the asset a part lives in); nullptr for a bundle asset, a
    // scene object, or nullptr.
    static std::shared_ptr<Object> OwnerOf(const Object* object);
    static std::size_t LooseCount();  // loose assets alive now

private:
    static void Remember(const Object* object, std::weak_ptr<Object> owner);
    static void Forget(const Object* object);
};

template <class T>
class AssetRef {
public:
    AssetRef() = default;
    AssetRef(std::shared_ptr<T> owned) : owner_(std::move(owned)), handle_(owner_.get()) {}  // NOLINT

    // Strong when the asset is loose, a handle otherwise.
    static AssetRef Of(T* asset) {
        AssetRef ref;
        if (asset == nullptr) return ref;
        if (std::shared_ptr<Object> owner = AssetOwnership::OwnerOf(asset)) {
            ref.owner_ = std::shared_ptr<T>(std::move(owner), asset);
        }
        ref.handle_ = Handle<T>(asset);
        return ref;
    }

    T* Get() const { return handle_.Get(); }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsOwned() const { return owner_ != nullptr; }
    const std::shared_ptr<T>& Owner() const { return owner_; }
    void Reset() {
        owner_.reset();
        handle_.Reset();
    }

    template <class U>
    AssetRef<U> As() const {
        U* u = dynamic_cast<U*>(Get());
        if (u == nullptr) return {};
        if (owner_) return AssetRef<U>(std::shared_ptr<U>(owner_, u));
        return AssetRef<U>::Of(u);
    }

    friend bool operator==(const AssetRef& a, const AssetRef& b) { return a.handle_ == b.handle_; }

private:
    std::shared_ptr<T> owner_;
    Handle<T> handle_;
};

}  // namespace velora
