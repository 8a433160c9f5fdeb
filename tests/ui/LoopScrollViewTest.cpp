/*
 * Checks a scrolling list that holds a rectangle per entry but few item objects, and then the
 * object pools. MakeList builds a window with a content object and a factory, and a test starts
 * the list with InitScrollView or FreshData. Moving the content and calling UpdateRender shifts
 * the visible window over the rectangles, and the lambdas record which indices were created and
 * which got data. The pool test stands apart and uses just the manager, its pools and plain scene
 * objects.
 */
#include <gtest/gtest.h>

#include "engine/SceneObject.h"
#include "engine/engine_fixture.h"
#include "ui/LoopScrollPool.h"
#include "ui/LoopScrollView.h"

namespace velora {
namespace {

class LoopScrollViewTest : public test::EngineTest {
protected:
    // A window of the given size with a content object carrying the list (vertical unless told).
    LoopScrollView* MakeList(Vec2 window, Vec2 cell, Vec2 spacing, int rc, int axis = 1) {
        // The window's size decides how many items the list needs, while the content starts with
        // zero height because the list sets its length from the number of entries.
        SceneObject* w = SceneObject::Create("Window");
        w->EnsureLayoutRect().SetSizeDelta(window);
        SceneObject* content = SceneObject::Create("Content", w);
        content->EnsureLayoutRect().SetSizeDelta({window.x, 0});
        // The content stays inactive while the component is added and its fields are filled, so
        // the list first becomes active with its cell size, axis and factory already in place.
        content->SetActive(false);
        auto* list = content->AddComponent<LoopScrollView>();
        list->CellSize = cell;
        list->SpacingSize = spacing;
        list->rowcolCount = rc;
        list->axis = axis;
        // The lambdas capture the fixture, so they may run only while the test object lives.
        // Creation and data updates are recorded apart, which lets a test tell a new item from a
        // refilled one.
        list->itemForRowAtIndexPath = [this](SceneObject* owner, int index) -> ListItemBase* {
            asked.push_back(index);
            SceneObject* o = SceneObject::Create("Item", owner);
            auto* item = o->AddComponent<ListItemBase>();
            item->OnUpdateDataHandler = [this](int i, ListItemBase*) { filled.push_back(i); };
            return item;
        };
        content->SetActive(true);
        return list;
    }
    // Counts the items whose own active flag is set. Expired handles count as zero, and hidden
    // spare items stay in itemList without being counted.
    static int Shown(const LoopScrollView& list) {
        int n = 0;
        for (const auto& h : list.itemList) n += h.Get() && h.Get()->Owner().ActiveSelf() ? 1 : 0;
        return n;
    }

    std::vector<int> asked;
    // Indices passed to the data handler, in call order. Tests clear it before a scroll so that
    // the next comparison covers that one update.
    std::vector<int> filled;
};

TEST_F(LoopScrollViewTest, RectanglesPlacesAndContentSizeOfAVerticalGrid) {
    LoopScrollView* list = MakeList({330, 1000}, {100, 50}, {10, 5}, 3);
    list->InitScrollView(7);
    // With three columns, index 4 is row 1, column 1: x = 1 * (100 + 10) and y = -1 * (50 + 5).
    // Rows run downwards, so y falls as the index grows.
    const DynamicRect& r4 = list->mDict_dRect.at(4);
    EXPECT_EQ(r4.mRect.x, 110);
    EXPECT_EQ(r4.mRect.y, -55);
    EXPECT_EQ(r4.mRect.width, 100);
    // Seven entries in three columns need three rows, with spacing between rows but not after the
    // last: 150 + 10 = 160.
    EXPECT_EQ(list->mRectTransformContainer.Get()->Size().y, 50 * 3 + 5 * 2);
    ASSERT_EQ(list->itemList.size(), 7u);  // min(7, 3 * (ceil(1000 / 55) + 1))
    const Vec2 placed = list->itemList[4].Get()->Owner().GetLayoutRect()->AnchoredPosition();
    // Items are expected half a unit off their rectangle's corner on both axes, so placed
    // positions are not equal to mRect.
    EXPECT_FLOAT_EQ(placed.x, 0.5f + 110);
    EXPECT_FLOAT_EQ(placed.y, 0.5f - 55);
    EXPECT_TRUE(filled.empty()) << "the first fill leaves the data to the factory";
}

TEST_F(LoopScrollViewTest, RenderCountAndTouchingEdges) {
    LoopScrollView* list = MakeList({300, 1000}, {300, 100}, {0, 10}, 1);
    // 1000 / 110 is about 9.1, rounded up to 10, and one extra row covers a window that cuts
    // through rows at both ends.
    EXPECT_EQ(list->RenderCount(), 11);  // ceil(1000 / 110) + 1
    DynamicRect r{{0, 0, 10, 10}, 0};
    // Overlap is strict: rectangles that merely share an edge do not count, otherwise an entry
    // just outside the window would claim an item. The last case shares half a unit and does
    // count.
    EXPECT_FALSE(r.Overlaps({10, 0, 5, 5}));
    EXPECT_FALSE(r.Overlaps({0, -5, 5, 5}));
    EXPECT_TRUE(r.Overlaps({9.5f, 9.5f, 5, 5}));
}

TEST_F(LoopScrollViewTest, ScrollingRecyclesTheFreeItemsForTheEntriesThatEnter) {
    LoopScrollView* list = MakeList({300, 300}, {300, 100}, {0, 0}, 1);  // window shows 3 rows
    list->FreshData(100);
    ASSERT_EQ(list->itemList.size(), 4u);  // 1 * (3 + 1)
    // The window starts at -(0) - initHeight (0) = 0 and spans 0..300: only entry 0's rectangle [0, 100].
    EXPECT_EQ(list->GetOverlapDraw().size(), 1u);
    EXPECT_EQ(filled, (std::vector<int>{0}));
    LayoutRect* content = list->mRectTransformContainer.Get();
    filled.clear();
    // Entry i covers -100 * i to -100 * i + 100, so this window cuts entries 0 and 3 and holds 1
    // and 2 whole. Entry 0 keeps its item and is not filled again.
    content->SetAnchoredPosition({0, 250});  // window -250..50: entries 0 to 3
    list->UpdateRender();
    std::vector<int> shown;
    for (const DynamicRect& r : list->GetOverlapDraw()) shown.push_back(r.Index);
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(filled, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Shown(*list), 4);
    filled.clear();
    // Entries 47 and 51 only touch the window's edges, so three entries are shown and the fourth
    // item is left hidden without a rectangle.
    content->SetAnchoredPosition({0, 5000});  // window -5000..-4700: entries 48 to 50, on reused items
    list->UpdateRender();
    EXPECT_EQ(filled, (std::vector<int>{48, 49, 50}));
    EXPECT_EQ(list->itemList.size(), 4u);
    EXPECT_EQ(Shown(*list), 3);
    for (const auto& h : list->itemList) {
        if (!h.Get()->DRect()) continue;
        const Vec2 p = h.Get()->Owner().GetLayoutRect()->AnchoredPosition();
        EXPECT_FLOAT_EQ(p.y, 0.5f - 100 * static_cast<float>(h.Get()->DRect()->Index));
    }
}

// Shrinking the data hides surplus items instead of removing them, so itemList stays at four while
// the shown count follows the data down to one and then zero.
TEST_F(LoopScrollViewTest, FreshDataWithFewerEntriesKeepsEveryItemHidden) {
    LoopScrollView* list = MakeList({300, 300}, {300, 100}, {0, 0}, 1);
    list->FreshData(10);
    ASSERT_EQ(list->itemList.size(), 4u);
    list->FreshData(1);
    EXPECT_EQ(list->itemList.size(), 4u);
    EXPECT_EQ(Shown(*list), 1);
    list->FreshData(0);
    EXPECT_EQ(Shown(*list), 0);
    EXPECT_EQ(list->mRectTransformContainer.Get()->Size().y, 0) << "an empty list is not minus one spacing long";
}

TEST_F(LoopScrollViewTest, TooFewItemsRaisesErrorAndANullFactoryAddsNothing) {
    LoopScrollView* list = MakeList({300, 300}, {300, 100}, {0, 0}, 1);
    list->itemForRowAtIndexPath = [](SceneObject*, int) -> ListItemBase* { return nullptr; };
    // The factory's null results are not stored, so the list stays empty. Entry 0 still overlaps
    // the window, and UpdateRender throws because no item is free for it.
    list->InitScrollView(5);
    EXPECT_TRUE(list->itemList.empty());
    EXPECT_THROW(list->UpdateRender(), std::runtime_error);
}

TEST_F(LoopScrollViewTest, LocateChecksTheIndexAndMovesAtTheEndOfFrames) {
    LoopScrollView* list = MakeList({300, 300}, {100, 300}, {20, 0}, 1, 0);  // horizontal
    list->FreshData(20);
    try {
        list->LocateRenderItemAtIndex(-1, 1);
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Locate Index Error -1");
    }
    // Valid indices run from 0 to 19 here, so the entry count itself is already out of range.
    EXPECT_THROW(list->LocateRenderItemAtIndex(20, 1), std::out_of_range);
    list->LocateRenderItemAtIndex(10, 0.1f);  // a = min(10, 20 - 4 + 2) = 10: x = 120 * 10
    // Half of the 0.1 s move has passed, so the content is halfway to 1200. The second frame
    // completes it, ends the task and leaves the mask at the negated content position.
    Frame(0.05);
    EXPECT_NEAR(list->mRectTransformContainer.Get()->AnchoredPosition().x, 600, 1e-3);
    Frame(0.05);
    EXPECT_NEAR(list->mRectTransformContainer.Get()->AnchoredPosition().x, 1200, 1e-3);
    EXPECT_FALSE(list->m_MoveTask.IsRunning());
    EXPECT_EQ(list->mRectMask.x, -1200);
}

TEST_F(LoopScrollViewTest, PoolsKeepAModelAndGrowAsTheirTypeSays) {
    SceneObject* prefab = SceneObject::Create("Book");
    LoopScrollResourceManager* manager = LoopScrollResourceManager::Instance();
    EXPECT_EQ(manager->Name(), "ResourceManager");
    EXPECT_TRUE(manager->Owner().IsPersistent());
    manager->InitPool(prefab, 0, PoolInflationType::INCREMENT);
    Pool* pool = manager->FindPool("Book");
    ASSERT_NE(pool, nullptr);
    // A pool asked for zero objects still starts with two idle ones. The counts that follow show
    // that the last idle object is not handed out: at one idle, the pool grows to two before
    // giving one away.
    EXPECT_EQ(pool->IdleCount(), 2);
    SceneObject* a = manager->GetObjectFromPool(prefab);
    EXPECT_EQ(pool->IdleCount(), 1) << "two idle: taken without growing";
    SceneObject* b = manager->GetObjectFromPool(prefab);
    EXPECT_EQ(pool->IdleCount(), 1) << "one idle: grew by one first";
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->ActiveSelf());
    EXPECT_EQ(a->Name(), "Book");
    manager->ReturnObjectToPool(a);
    EXPECT_EQ(pool->IdleCount(), 2);
    EXPECT_FALSE(a->ActiveSelf());
    EXPECT_EQ(a->Parent()->Name(), "BookPool");

    SceneObject* other = SceneObject::Create("Other");
    auto* po = other->AddComponent<PoolObject>();
    po->poolName = "Other";
    std::vector<std::string> logged;
    const int id = Log::Subscribe([&](const LogEntry& e) { logged.push_back(e.message); });
    // The object carries another pool's name, so the pool logs both names and leaves its idle
    // count unchanged.
    pool->ReturnObjectToPool(po);
    Log::Unsubscribe(id);
    EXPECT_EQ(logged, (std::vector<std::string>{"Trying to add object to incorrect pool Other Book"}));
    EXPECT_EQ(pool->IdleCount(), 2);

    SceneObject* doubled = SceneObject::Create("Shelf");
    // The extra arguments let a missing pool be created on the spot. With the defaults, as in the
    // last check, an unknown prefab yields null.
    EXPECT_NE(manager->GetObjectFromPool(doubled, false, 3), nullptr);  // made on demand: 4, one taken
    EXPECT_EQ(manager->FindPool("Shelf")->IdleCount(), 3);
    EXPECT_EQ(manager->GetObjectFromPool(SceneObject::Create("None")), nullptr);
}

}  // namespace
}  // namespace velora
