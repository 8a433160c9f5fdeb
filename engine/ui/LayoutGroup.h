// Layout groups place the active children of their object (those with a rect) inside the object's
// rect minus padding, in child order. They drive each child's anchors (upper-left), size delta and
// anchored position; the layout pass (UITree) calls them before it lays out the children.
//
// Horizontal and vertical groups line the children up with `spacing` between them, using each child's
// own size unless told to control it (a Text's preferred size, or the child's size) and to expand it to
// share the free space. The grid puts children in cells of cellSize, row by row from the upper left,
// with as many columns as fit (or a fixed number of columns or rows). childAlignment places the block
// of children inside the padded rect.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/UiFields.h"

namespace velora {

class LayoutRect;

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public Component {
public:
    Padding padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // Places the children inside `own` (the object's rect in its own space).
    virtual void Arrange(const Rect& own) = 0;
    // Lays out now, against the object's current rect.
    void SetLayout();

    // "padding" {left,right,top,bottom} or [l, r, t, b], "childAlignment".
    void Deserialize(const Fields& fields) override;
    void Serialize(FieldWriter& out) const override;

protected:
    void Awake() override;
    std::vector<LayoutRect*> LayoutChildren() const;
    // Puts a child with its upper-left corner at (x, down) from the upper-left corner of `own`.
    static void Place(LayoutRect& child, float x, float down, float width, float height, const Rect& own);
};

class LinearLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childControlWidth = false, childControlHeight = false;
    bool childForceExpandWidth = false, childForceExpandHeight = false;

    void Arrange(const Rect& own) override;
    // Plus "spacing", "childControlWidth", "childControlHeight", "childForceExpandWidth",
    // "childForceExpandHeight".
    void Deserialize(const Fields& fields) override;
    void Serialize(FieldWriter& out) const override;

protected:
    explicit LinearLayoutGroup(bool vertical) : vertical_(vertical) {}

private:
    bool vertical_;
};

class HorizontalLayoutGroup : public LinearLayoutGroup {
public:
    HorizontalLayoutGroup() : LinearLayoutGroup(false) {}
    std::string TypeName() const override { return "HorizontalLayoutGroup"; }
};

class VerticalLayoutGroup : public LinearLayoutGroup {
public:
    VerticalLayoutGroup() : LinearLayoutGroup(true) {}
    std::string TypeName() const override { return "VerticalLayoutGroup"; }
};

class GridLayoutGroup : public LayoutGroup {
public:
    enum class Constraint : int { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

    std::string TypeName() const override { return "GridLayoutGroup"; }

    Vec2 cellSize{100, 100};
    Vec2 spacing{};
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    void Arrange(const Rect& own) override;
    // Plus "cellSize", "spacing" [x, y], "constraint" ("Flexible", "FixedColumnCount",
    // "FixedRowCount"), "constraintCount".
    void Deserialize(const Fields& fields) override;
    void Serialize(FieldWriter& out) const override;
};

}  // namespace velora
