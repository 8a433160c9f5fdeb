// A recycling list on the content object of a scroll view: one rectangle per entry, a small fixed set
// of item objects moved and refilled as the window moves over the rectangles. The window is the
// content's parent; its rectangle in content coordinates (mRectMask) follows the content's anchored
// position, and the entries whose rectangles overlap it hold items. Items are never destroyed; the
// scripts make them through the factory and fill them through each item's update handler.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Value.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/ScrollView.h"

namespace velora {

struct DynamicRect {
    Rect mRect;
    int Index = 0;
    // Overlap with positive area: rectangles that only touch do not overlap.
    bool Overlaps(const Rect& other) const {
        return other.x < mRect.x + mRect.width && other.x + other.width > mRect.x && other.y < mRect.y + mRect.height &&
               other.y + other.height > mRect.y;
    }
};

class ListItemBase : public Component {
public:
    using OnUpdateData = std::function<void(int index, ListItemBase* item)>;
    using OnSelect = std::function<void(ListItemBase* item)>;

    std::string TypeName() const override { return "ListItemBase"; }

    OnSelect OnSelectHandler;  // kept for the scripts; the list never calls it
    OnUpdateData OnUpdateDataHandler;
    std::optional<DynamicRect> mDRect;  // none: the item is free
    Value mData;                        // nil until data is given

    const std::optional<DynamicRect>& DRect() const { return mDRect; }
    // Shows the item's object for a rectangle, hides it for none.
    void SetDRect(std::optional<DynamicRect> rect);

    // Ignored for nil; otherwise stored, then the update handler (with the rectangle's index) and
    // OnRenderer run.
    virtual void SetData(const Value& data);
    virtual void OnRenderer() {}
    const Value& GetData() const { return mData; }
    // The stored value as T; std::invalid_argument when it holds another type.
    template <class T>
    T GetDataAs() const;
};

class LoopScrollView : public Component {
public:
    // The scripts' factory: (the list's object, entry index) -> an item, or none.
    using GetItem = std::function<ListItemBase*(SceneObject* list, int index)>;

    std::string TypeName() const override { return "LoopScrollView"; }

    Vec2 CellSize{};
    Vec2 SpacingSize{};
    int axis = 0;  // 0 horizontal, 1 vertical
    int rowcolCount = 1;
    Handle<ScrollView> scrollRect;
    Vec2 initPos{0.5f, 0.5f};
    GetItem itemForRowAtIndexPath;
    std::vector<int> itemDataList;
    std::vector<Handle<ListItemBase>> itemList;
    std::map<int, DynamicRect> mDict_dRect;
    Rect mRectMask{};
    int mRendererCount = 0;
    Vec2 mMaskSize{};
    Vec2 mMaskPos{};
    Handle<LayoutRect> mRectTransformContainer;
    Handle<LayoutRect> mMaskTransformContainer;
    float initHeight = 0;
    TaskHandle m_MoveTask;

    float GetBlockSizeX() const { return CellSize.x + SpacingSize.x; }
    float GetBlockSizeY() const { return CellSize.y + SpacingSize.y; }

    void InitScrollView(int count, std::function<void()> actionComplete = {});
    void FreshData(int count);
    std::vector<DynamicRect> GetOverlapDraw() const;
    std::vector<Handle<ListItemBase>> GetItemList() const { return itemList; }
    // Throws std::out_of_range("Locate Index Error <index>") outside the data.
    void LocateRenderItemAtIndex(int index, float delay);
    // The scroll update: moves the window with the content, frees and refills items. Throws
    // std::runtime_error("Error") when a visible entry finds no free item.
    void UpdateRender();
    int RenderCount() const;

    // Fields: "CellSize", "SpacingSize", "initPos" [x, y], "axis", "rowcolCount", "scrollRect" (object
    // path of the scroll view).
    void Deserialize(const Fields& fields) override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void FollowScrollView();
    void TakeRects();
    void UpdateRects(int count);
    void PlaceItem(LayoutRect& item, int index) const;
    void SetContentSize(int count);
    ListItemBase* MakeItem(int index);
    Task MoveTo(Vec2 from, Vec2 to, float delay);

    int scrollListener_ = 0;
    Handle<ScrollView> followed_;
};

template <class T>
T ListItemBase::GetDataAs() const {
    if constexpr (std::is_integral_v<T>) {
        if (!mData.IsInt()) throw std::invalid_argument("ListItemBase data is not an integer");
        return static_cast<T>(mData.AsInt());
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!mData.IsNumber()) throw std::invalid_argument("ListItemBase data is not a number");
        return static_cast<T>(mData.AsDouble());
    } else {
        if (!mData.IsString()) throw std::invalid_argument("ListItemBase data is not a string");
        return mData.AsString();
    }
}

}  // namespace velora
