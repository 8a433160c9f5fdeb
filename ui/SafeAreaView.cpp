/*
 * Fits layout rects to the current screen, its safe area or its height-to-width ratio.
 * SafeAreaView measures on Awake and again when Update sees another resolution; Fit then works in
 * units of matchWidth and hands the shown size to SizeFillers, which finishes at the end of the
 * frame. The other components do not poll the screen: they measure when enabled, and two of them
 * also in Start.
 */
#include "ui/SafeAreaView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"

namespace velora {

namespace {

std::vector<Handle<LayoutRect>> RectsOf(const std::vector<SceneObject*>& objects) {
    std::vector<Handle<LayoutRect>> rects;
    for (SceneObject* o : objects) rects.emplace_back(o ? &o->EnsureLayoutRect() : nullptr);
    return rects;
}

// The rect's edges relative to its anchors, as layout code sets them.
void SetOffsets(LayoutRect& r, Vec2 min, Vec2 max) {
    // The anchored position refers to the pivot, so the pivot's share of the size is added to the
    // lower edge. With offsets of 141 at the bottom and -102 at the top the size delta is -243,
    // and a pivot of 0.5 gives the position 141 - 121.5 = 19.5.
    const Vec2 size = max - min;
    r.SetSizeDelta(size);
    r.SetAnchoredPosition(min + Vec2{size.x * r.Pivot().x, size.y * r.Pivot().y});
}

void SetWidth(SceneObject* frame, const char* child, float width) {
    SceneObject* c = frame->Find(child);
    if (c == nullptr) return;
    LayoutRect& r = c->EnsureLayoutRect();
    r.SetSize(Vec2{width, r.Size().y});
}
void SetHeight(SceneObject* frame, const char* child, float height) {
    SceneObject* c = frame->Find(child);
    if (c == nullptr) return;
    LayoutRect& r = c->EnsureLayoutRect();
    r.SetSize(Vec2{r.Size().x, height});
}

}  // namespace

// --- SafeAreaView ---------------------------------------------------------------------------------

void SafeAreaView::Deserialize(const Fields& fields) {
    if (fields.Has("areas")) areas = RectsOf(fields.GetRefList("areas"));
    if (fields.Has("maskAreas")) maskAreas = RectsOf(fields.GetRefList("maskAreas"));
    matchWidth = static_cast<float>(fields.GetFloat("matchWidth", matchWidth));
    matchHeight = static_cast<float>(fields.GetFloat("matchHeight", matchHeight));
    minRatio = static_cast<float>(fields.GetFloat("minRatio", minRatio));
    maxRatio = static_cast<float>(fields.GetFloat("maxRatio", maxRatio));
    maxShowWidthRatio = static_cast<float>(fields.GetFloat("maxShowWidthRatio", maxShowWidthRatio));
}

void SafeAreaView::Awake() {
    lastWidth = Screen::Width();
    lastHeight = Screen::Height();
    Fit();
}

void SafeAreaView::Update() {
    const int width = Screen::Width(), height = Screen::Height();
    if (width == lastWidth && height == lastHeight) return;
    Log::Info("Screen resolution changes to: " + std::to_string(width) + "x" + std::to_string(height));
    Fit();
    lastWidth = width;
    lastHeight = height;
}

void SafeAreaView::Fit() {
    if (areas.empty()) return;
    const float screenWidth = static_cast<float>(Screen::Width());
    const float screenHeight = static_cast<float>(Screen::Height());
    const float aspect = screenWidth / screenHeight;
    const float s = 1.0f;  // the view covers the whole screen: its width over the screen width
    scale = s;
    // The screen's height in design units once its width counts as matchWidth: 1170 by 2532 pixels
    // gives 2532, 1536 by 2048 gives 1560.
    const float h = (matchWidth / aspect) / s;
    const float hMin = matchWidth / minRatio;
    float areaHeight = 0;
    if (h < hMin) {
        // Wider than minRatio: the area keeps its least height, 1170 / 0.625 = 1872, and is scaled
        // down until that height fits. For h = 1560 the scale is 0.833, so the area shows 975
        // units wide with room at both sides.
        scale = s * (h / hMin);
        areaHeight = hMin;
    } else {
        // Taller screens keep scale 1, and the height stops at 1170 / 0.3 = 3900; what is left
        // above and below goes to the bars.
        areaHeight = std::min(h, matchWidth / maxRatio);
    }
    for (const Handle<LayoutRect>& handle : areas) {
        LayoutRect* area = handle.Get();
        if (area == nullptr) continue;
        area->SetAnchorMin({0.5f, 0.5f});
        area->SetAnchorMax({0.5f, 0.5f});
        area->SetSizeDelta({matchWidth, areaHeight});
        area->SetLocalScale({scale, scale, 1});
        area->SetAnchoredPosition({0, 0});
    }
    StartTask(SizeFillers({0, 0}, {matchWidth, areaHeight}, {scale, scale, 1}));
}

// The arguments are taken by value because the coroutine goes on after Fit has returned, when
// references to its temporaries would dangle.
Task SafeAreaView::SizeFillers(Vec2 position, Vec2 size, Vec3 areaScale) {
    if (maskAreas.empty()) co_return;
    co_await EndOfFrame();  // the frame's layout is final by now
    const float shownHeight = size.y * areaScale.y;
    for (const Handle<LayoutRect>& handle : maskAreas) {
        LayoutRect* frame = handle.Get();
        if (frame == nullptr) continue;
        const Vec2 frameSize = frame->Size();
        const float shownWidth = shownHeight * maxShowWidthRatio;
        SceneObject* owner = frame->OwnerPtr();
        // The side bars share what the frame has beyond the widest shown width, 2.5 times the
        // shown height. A shown height of 1560 allows 3900, so a frame 1170 wide leaves a negative
        // rest, which is held at 0.
        SetWidth(owner, "Left", std::max(0.0f, (position.x + frameSize.x - shownWidth) / 2));
        SetWidth(owner, "Right", std::max(0.0f, (frameSize.x - shownWidth - position.x) / 2));
        SetHeight(owner, "Top", (frameSize.y - shownHeight + position.y) / 2);
        SetHeight(owner, "Bottom", (frameSize.y - shownHeight - position.y) / 2);
    }
}

// --- PinToSafeArea --------------------------------------------------------------------------------

void PinToSafeArea::Start() {
    parentRectTransform = Handle<LayoutRect>(Owner().GetComponentInParent<LayoutRect>());
    // The first enabling came before the rect was known; apply now so a panel is pinned from its
    // first frame instead of from its next enabling.
    ApplyWhenChanged();
}

void PinToSafeArea::OnEnable() {
    if (parentRectTransform.Get() != nullptr) ApplyWhenChanged();
}

void PinToSafeArea::ApplyWhenChanged() {
    const ScreenRect s = Screen::SafeArea();
    if (s.x == lastSafeArea.x && s.y == lastSafeArea.y && s.width == lastSafeArea.width &&
        s.height == lastSafeArea.height) {
        return;
    }
    Apply(s);
}

void PinToSafeArea::Apply(ScreenRect s) {
    LayoutRect* rect = parentRectTransform.Get();
    if (rect == nullptr) return;
    const float screenWidth = static_cast<float>(Screen::Width());
    const float screenHeight = static_cast<float>(Screen::Height());
    // Turns screen pixels into layout units: a rect 1170 wide on a screen of 585 pixels gives k =
    // 2, so an inset of 50 pixels moves its edge by 100 units.
    const float k = rect->Size().x / screenWidth;
    const float xMax = s.x + s.width, yMax = s.y + s.height;
    // The bottom edge rises by the inset at the top of the screen and the top edge drops by the inset
    // at the bottom: the content's layouts are built for exactly this.
    SetOffsets(*rect, Vec2{k * s.x, k * (screenHeight - yMax)}, Vec2{-k * (screenWidth - xMax), -k * s.y});
    // Stored only once a rect was found, so a call without one leaves the next free to try again.
    lastSafeArea = s;
}

// --- PinToScale / ScaleToPin ----------------------------------------------------------------------

void ScaleByScreenRatio::Deserialize(const Fields& fields) {
    baseScale = static_cast<float>(fields.GetFloat("baseScale", baseScale));
}

bool ScaleByScreenRatio::AlreadyApplied() const { return std::fabs(curScale - baseScale) < 0.0001f; }

float ScaleByScreenRatio::MeasureScreen() {
    curScale = static_cast<float>(Screen::Height()) / static_cast<float>(Screen::Width());
    return baseScale / curScale;
}

void PinToScale::Start() { Apply(); }

void PinToScale::OnEnable() {
    if (!AlreadyApplied()) Apply();
}

void PinToScale::Apply() {
    const float factor = MeasureScreen();
    // MeasureScreen must run first, since the comparison reads the curScale it sets. On 1170 by
    // 2532 the ratio is 2.164 and the factor 0.82; at 16:9 or wider the scale is not touched.
    if (baseScale < curScale) GetTransform().SetLocalScale({factor, factor, 1});
}

void ScaleToPin::OnEnable() {
    if (!AlreadyApplied()) Apply();
}

// Unlike PinToScale this also enlarges: 1536 by 2048 has the ratio 1.333, and 1.778 / 1.333 gives
// 1.333.
void ScaleToPin::Apply() {
    const float factor = MeasureScreen();
    GetTransform().SetLocalScale({factor, factor, 1});
}

void RegisterSafeAreaComponents() {
    ComponentRegistry& registry = ComponentRegistry::Global();
    registry.Register<SafeAreaView>("SafeAreaView");
    registry.Register<PinToSafeArea>("PinToSafeArea");
    registry.Register<PinToScale>("PinToScale");
    registry.Register<ScaleToPin>("ScaleToPin");
}

}  // namespace velora
