// Layouts that survive any phone shape. The content's screens are designed for a reference width of
// 1170 units:
// - SafeAreaView fits its design areas to the screen at that width, letterboxes very wide screens by
//   scaling the areas down, sizes filler bars around them one frame later, and fits again whenever the
//   screen resolution changes;
// - PinToSafeArea pins a panel to the platform's safe area;
// - PinToScale shrinks an object on screens taller than 16:9; ScaleToPin scales by 16:9 over the
//   screen's ratio in both directions.
// Sizes are layout units, screen sizes pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Screen.h"
#include "engine/ui/LayoutRect.h"

namespace velora {

class SafeAreaView : public Component {
public:
    std::string TypeName() const override { return "SafeAreaView"; }

    std::vector<Handle<LayoutRect>> areas;
    std::vector<Handle<LayoutRect>> maskAreas;
    float matchWidth = 1170;
    float matchHeight = 2445;  // kept for the content; the fit does not use it
    float minRatio = 0.625f;
    float maxRatio = 0.3f;
    float maxShowWidthRatio = 2.5f;
    float scale = 1;
    std::int32_t lastWidth = 0;
    std::int32_t lastHeight = 0;

    // Fits the areas to the current screen and starts the filler task.
    void Fit();

    // Fields: "areas", "maskAreas" (lists of object paths), "matchWidth", "matchHeight", "minRatio",
    // "maxRatio", "maxShowWidthRatio".
    void Deserialize(const Fields& fields) override;

protected:
    void Awake() override;
    void Update() override;

private:
    Task SizeFillers(Vec2 position, Vec2 size, Vec3 areaScale);
};

class PinToSafeArea : public Component {
public:
    std::string TypeName() const override { return "PinToSafeArea"; }

    ScreenRect lastSafeArea{};
    Handle<LayoutRect> parentRectTransform;

    void Apply(ScreenRect safeArea);

protected:
    void OnEnable() override;
    void Start() override;

private:
    void ApplyWhenChanged();
};

// Shared by PinToScale and ScaleToPin: the 16:9 reference and the ratio last applied.
class ScaleByScreenRatio : public Component {
public:
    float baseScale = 16.0f / 9.0f;
    float curScale = 0;

    // Fields: "baseScale".
    void Deserialize(const Fields& fields) override;

protected:
    bool AlreadyApplied() const;
    // Sets curScale to the screen's height-to-width ratio and returns baseScale / curScale.
    float MeasureScreen();
};

class PinToScale : public ScaleByScreenRatio {
public:
    std::string TypeName() const override { return "PinToScale"; }
    void Apply();

protected:
    void OnEnable() override;
    void Start() override;
};

class ScaleToPin : public ScaleByScreenRatio {
public:
    std::string TypeName() const override { return "ScaleToPin"; }
    void Apply();

protected:
    void OnEnable() override;
};

void RegisterSafeAreaComponents();

}  // namespace velora
