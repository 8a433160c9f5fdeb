/*
 * Shows a long list with few objects by rebinding them as the content scrolls. InitScrollView or
 * FreshData lays out the rectangles, makes the items and sizes the content; after that the scroll
 * view's listener calls UpdateRender, which frees items that left the window and gives them to
 * entries that entered it. An item's mDRect is the shared state: it says which entry the item
 * holds, and an empty one marks it free. Rectangles must exist before items, since MakeItem looks
 * them up.
 */
#include "ui/LoopScrollView.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"

namespace velora {

// --- ListItemBase ---------------------------------------------------------------------------------

void ListItemBase::SetDRect(std::optional<DynamicRect> rect) {
    mDRect = rect;
    Owner().SetActive(rect.has_value());
}

void ListItemBase::SetData(const Value& data) {
    if (data.IsNil()) return;
    mData = data;
    if (OnUpdateDataHandler) OnUpdateDataHandler(mDRect ? mDRect->Index : 0, this);
    OnRenderer();
}

// --- LoopScrollView -------------------------------------------------------------------------------

namespace {

// Every axis value other than 1 counts as horizontal.
bool Vertical(int axis) { return axis == 1; }

}  // namespace

void LoopScrollView::TakeRects() {
    mRectTransformContainer = Handle<LayoutRect>(&Owner().EnsureLayoutRect());
    SceneObject* window = Owner().Parent();
    mMaskTransformContainer = Handle<LayoutRect>(window ? &window->EnsureLayoutRect() : nullptr);
    // The window's size is a snapshot taken here; RenderCount and mRectMask work from it, not from
    // the live size.
    if (LayoutRect* mask = mMaskTransformContainer.Get()) mMaskSize = mask->Size();
}

void LoopScrollView::Awake() {
    TakeRects();
    if (LayoutRect* mask = mMaskTransformContainer.Get()) mMaskPos = mask->AnchoredPosition();
    // The height on waking stays the window's offset in UpdateRender; SetContentSize later changes
    // the content but not this value.
    initHeight = mRectTransformContainer.Get()->Size().y;
    mRendererCount = RenderCount();
    FollowScrollView();
}

// Scripts that add the list from Lua set its scroll view after it woke: follow it from the first
// frame then.
void LoopScrollView::Start() { FollowScrollView(); }

void LoopScrollView::FollowScrollView() {
    ScrollView* scroll = scrollRect.Get();
    // Start calls this again after Awake, so the same scroll view must not get a second listener.
    if (scroll == nullptr || followed_.Get() == scroll) return;
    if (ScrollView* old = followed_.Get()) old->RemoveValueChangedListener(scrollListener_);
    scrollListener_ = scroll->AddValueChangedListener([this](Vec2) { UpdateRender(); });
    followed_ = Handle<ScrollView>(scroll);
}

void LoopScrollView::OnDestroy() {
    itemForRowAtIndexPath = nullptr;
    // The listener captures this list, so it must not outlive it.
    if (ScrollView* scroll = followed_.Get()) scroll->RemoveValueChangedListener(scrollListener_);
}

int LoopScrollView::RenderCount() const {
    const int rc = std::max(1, rowcolCount);
    const float length = Vertical(axis) ? mMaskSize.y : mMaskSize.x;
    const float block = Vertical(axis) ? GetBlockSizeY() : GetBlockSizeX();
    // A block of no size would need endless items: keep one line.
    if (block <= 0) return rc;
    return rc * (static_cast<int>(std::ceil(length / block)) + 1);
}

void LoopScrollView::UpdateRects(int count) {
    mDict_dRect.clear();
    const int rc = std::max(1, rowcolCount);
    const float bx = GetBlockSizeX(), by = GetBlockSizeY();
    for (int i = 0; i < count; ++i) {
        const int line = i / rc, place = i % rc;
        DynamicRect r;
        r.Index = i;
        r.mRect = Vertical(axis) ? Rect{bx * place, -by * line, CellSize.x, CellSize.y}
                                 : Rect{bx * line, -by * place, CellSize.x, CellSize.y};
        mDict_dRect.emplace(i, r);
    }
}

void LoopScrollView::PlaceItem(LayoutRect& item, int index) const {
    const int rc = std::max(1, rowcolCount);
    const int line = index / rc, place = index % rc;
    const Vec3 p = item.LocalPosition();
    // Only the depth is cleared here; the anchored position sets the rest. initPos shifts the
    // object alone, not the rectangle used for overlap tests.
    item.SetLocalPosition({p.x, p.y, 0});
    item.SetAnchoredPosition(Vertical(axis)
                                 ? Vec2{initPos.x + GetBlockSizeX() * place, initPos.y - GetBlockSizeY() * line}
                                 : Vec2{initPos.x + GetBlockSizeX() * line, initPos.y + GetBlockSizeY() * place});
}

void LoopScrollView::SetContentSize(int count) {
    LayoutRect* content = mRectTransformContainer.Get();
    const int rc = std::max(1, rowcolCount);
    // Rounds up, so a partly filled line counts: 7 entries at 3 per line make 3 lines, and cells
    // of 100 with spacing 10 give a length of 320.
    const int lines = (count + rc - 1) / rc;
    // An empty list is zero long rather than minus one spacing.
    const int gaps = std::max(0, lines - 1);
    if (content != nullptr) {
        const Vec2 size = content->Size();
        if (Vertical(axis)) {
            content->SetSize({size.x, CellSize.y * lines + SpacingSize.y * gaps});
        } else {
            content->SetSize({CellSize.x * lines + SpacingSize.x * gaps, size.y});
        }
    }
    mRectMask = Vertical(axis) ? Rect{mMaskPos.x, mMaskPos.y, mMaskSize.x, mMaskSize.y}
                               : Rect{0, 0, mMaskSize.x, mMaskSize.y};
}

ListItemBase* LoopScrollView::MakeItem(int index) {
    if (!itemForRowAtIndexPath) return nullptr;
    ListItemBase* item = itemForRowAtIndexPath(&Owner(), index);
    if (item == nullptr) return nullptr;
    itemList.emplace_back(item);
    item->SetDRect(mDict_dRect.at(index));
    PlaceItem(item->Owner().EnsureLayoutRect(), index);
    return item;
}

void LoopScrollView::InitScrollView(int count, std::function<void()> actionComplete) {
    count = std::max(0, count);
    itemDataList.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) itemDataList[static_cast<std::size_t>(i)] = i;
    UpdateRects(count);
    mRendererCount = std::min(count, RenderCount());
    // These items are bound but get no data from the list: UpdateRender skips entries already
    // held, so they keep what the factory gave them until they are rebound.
    for (int index = 0; index < mRendererCount; ++index) MakeItem(index);
    SetContentSize(count);
    if (actionComplete) actionComplete();
}

void LoopScrollView::FreshData(int count) {
    count = std::max(0, count);
    // Without a content rectangle yet, as before Awake, the window is measured now, because
    // RenderCount needs its size.
    if (mRectTransformContainer.Get() == nullptr) TakeRects();
    itemDataList.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) itemDataList[static_cast<std::size_t>(i)] = i;
    UpdateRects(count);
    mRendererCount = std::min(count, RenderCount());
    // Only missing items are made; a shorter list keeps its surplus ones, hidden, for later
    // growth.
    for (int index = static_cast<int>(itemList.size()); index < mRendererCount; ++index) {
        ListItemBase* item = MakeItem(index);
        if (item != nullptr && index >= count) item->Owner().SetActive(false);
    }
    SetContentSize(count);
    // Freeing every item makes UpdateRender bind and fill all visible entries again, even those
    // whose index did not change.
    for (const Handle<ListItemBase>& h : itemList)
        if (ListItemBase* item = h.Get()) item->SetDRect(std::nullopt);
    UpdateRender();
}

std::vector<DynamicRect> LoopScrollView::GetOverlapDraw() const {
    std::vector<DynamicRect> out;
    const int rc = std::max(1, rowcolCount);
    const int count = static_cast<int>(mDict_dRect.size());
    const float block = Vertical(axis) ? GetBlockSizeY() : GetBlockSizeX();
    int firstLine = 0, lastLine = (count + rc - 1) / rc - 1;
    if (block > 0) {
        // The rectangles lie on a grid, so only the lines near the window can overlap it; the exact
        // test below decides. This keeps a scroll step independent of the number of entries.
        const double lo = Vertical(axis) ? -(static_cast<double>(mRectMask.y) + mRectMask.height) / block
                                         : (static_cast<double>(mRectMask.x) - CellSize.x) / block;
        const double hi = Vertical(axis) ? (static_cast<double>(CellSize.y) - mRectMask.y) / block
                                         : (static_cast<double>(mRectMask.x) + mRectMask.width) / block;
        firstLine = std::max(firstLine, static_cast<int>(std::floor(std::max(lo, -1.0))) - 1);
        lastLine = std::min(lastLine, static_cast<int>(std::ceil(std::min(hi, static_cast<double>(lastLine) + 1))) + 1);
    }
    for (int line = firstLine; line <= lastLine; ++line) {
        for (int place = 0; place < rc; ++place) {
            auto it = mDict_dRect.find(line * rc + place);
            if (it != mDict_dRect.end() && it->second.Overlaps(mRectMask)) out.push_back(it->second);
        }
    }
    return out;
}

void LoopScrollView::UpdateRender() {
    LayoutRect* content = mRectTransformContainer.Get();
    if (content == nullptr) return;
    if (Vertical(axis)) {
        // Entry rectangles run towards negative y, and so does the window as the content's y
        // rises: y 250 with initHeight 100 gives -350.
        mRectMask.y = -content->AnchoredPosition().y - initHeight;
    } else {
        mRectMask.x = -content->AnchoredPosition().x;
    }
    const std::vector<DynamicRect> visible = GetOverlapDraw();
    std::set<int> visibleIndices;
    for (const DynamicRect& r : visible) visibleIndices.insert(r.Index);

    std::set<int> held;
    for (const Handle<ListItemBase>& h : itemList) {
        ListItemBase* item = h.Get();
        if (item == nullptr || !item->mDRect) continue;
        if (!visibleIndices.contains(item->mDRect->Index)) {
            item->SetDRect(std::nullopt);
        } else {
            held.insert(item->mDRect->Index);
        }
    }
    for (const DynamicRect& r : visible) {
        if (held.contains(r.Index)) continue;
        ListItemBase* free = nullptr;
        for (const Handle<ListItemBase>& h : itemList) {
            ListItemBase* item = h.Get();
            if (item != nullptr && !item->mDRect) {
                free = item;
                break;
            }
        }
        if (free == nullptr) throw std::runtime_error("Error");
        free->SetDRect(r);
        PlaceItem(free->Owner().EnsureLayoutRect(), r.Index);
        if (r.Index < static_cast<int>(itemDataList.size())) free->SetData(Value(static_cast<std::int64_t>(r.Index)));
    }
}

void LoopScrollView::LocateRenderItemAtIndex(int index, float delay) {
    const int count = static_cast<int>(itemDataList.size());
    if (index < 0 || index > count - 1) throw std::out_of_range("Locate Index Error " + std::to_string(index));
    const int a = std::max(0, std::min(index, count - mRendererCount + 2));
    LayoutRect* content = mRectTransformContainer.Get();
    if (content == nullptr) return;
    const Vec2 from = content->AnchoredPosition();
    const Vec2 target{GetBlockSizeX() * static_cast<float>(a / std::max(1, rowcolCount)), from.y};
    m_MoveTask = StartTask(MoveTo(from, target, delay));
}

Task LoopScrollView::MoveTo(Vec2 from, Vec2 to, float delay) {
    float elapsed = 0;
    for (;;) {
        co_await EndOfFrame();
        LayoutRect* content = mRectTransformContainer.Get();
        if (content == nullptr) co_return;
        elapsed += static_cast<float>(Time::DeltaTime());
        // Tested before the division below, so a delay of zero or less goes straight to the target
        // on the first step.
        const bool done = elapsed >= delay;
        content->SetAnchoredPosition(done ? to : from + (to - from) * (elapsed / delay));
        // A visible entry without an item must not end the move halfway; the error is logged and
        // the move goes on.
        try {
            UpdateRender();
        } catch (const std::exception& e) {
            Log::Error(std::string("LoopScrollView: ") + e.what());
        }
        if (done) {
            // The move stored last is the one stopped, as the scripts expect of overlapping locates.
            TaskHandle last = m_MoveTask;
            m_MoveTask = {};
            last.Stop();
            co_return;
        }
    }
}

// Nothing is laid out again here; new sizes reach the rectangles with the next InitScrollView or
// FreshData. A rowcolCount below 1 may be stored, because the methods that use it raise it to 1.
void LoopScrollView::Deserialize(const Fields& fields) {
    CellSize = fields.GetVec2("CellSize", CellSize);
    SpacingSize = fields.GetVec2("SpacingSize", SpacingSize);
    initPos = fields.GetVec2("initPos", initPos);
    axis = static_cast<int>(fields.GetInt("axis", axis));
    rowcolCount = static_cast<int>(fields.GetInt("rowcolCount", rowcolCount));
    scrollRect = Handle<ScrollView>(fields.GetComponentRef<ScrollView>("scrollRect"));
}

}  // namespace velora
