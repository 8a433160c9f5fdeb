/*
 * Positions child rects from padding, spacing and alignment, working in offsets measured right and
 * down from the parent's upper-left corner. Each Arrange collects the active children, sizes the
 * whole block first, then uses the leftover space to align it and hands every child to Place,
 * which converts to anchors and pivot. Nothing is kept between passes, so a changed field takes
 * effect at the next Arrange.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/Text.h"

namespace velora {

void LayoutGroup::Awake() { Owner().EnsureLayoutRect(); }

// Arranges this group's direct children only; groups nested in them are not arranged from here.
void LayoutGroup::SetLayout() { Arrange(Owner().EnsureLayoutRect().GetRect()); }

std::vector<LayoutRect*> LayoutGroup::LayoutChildren() const {
    std::vector<LayoutRect*> out;
    for (SceneObject* child : Owner().Children())
        if (child->ActiveSelf())
            if (LayoutRect* r = child->GetLayoutRect()) out.push_back(r);
    return out;
}

// Anchoring both corners to the parent's upper-left makes the size delta the child's actual size,
// whatever the parent's size. The anchored position locates the pivot with y pointing up, hence
// the sign change and the pivot terms. With x 10, down 20, size 100 by 50 and a centred pivot it
// becomes (60, -45).
void LayoutGroup::Place(LayoutRect& child, float x, float down, float width, float height, const Rect& own) {
    const Vec2 pivot = child.Pivot();
    child.SetAnchorMin({0, 1});
    child.SetAnchorMax({0, 1});
    child.SetSizeDelta({width, height});
    child.SetAnchoredPosition({x + pivot.x * width, -down - height + pivot.y * height});
}

void LayoutGroup::Deserialize(const Fields& fields) {
    // Without a "padding" field the current padding stays, whereas a missing "childAlignment" goes
    // back to UpperLeft.
    if (const FieldValue* p = fields.Raw("padding")) {
        if (p->kind == FieldValue::Kind::Array && p->items.size() == 4) {
            padding = {static_cast<float>(p->items[0].AsDouble()), static_cast<float>(p->items[1].AsDouble()),
                       static_cast<float>(p->items[2].AsDouble()), static_cast<float>(p->items[3].AsDouble())};
        } else if (p->kind == FieldValue::Kind::Object) {
            Fields pf = fields.GetObject("padding");
            padding = {static_cast<float>(pf.GetFloat("left")), static_cast<float>(pf.GetFloat("right")),
                       static_cast<float>(pf.GetFloat("top")), static_cast<float>(pf.GetFloat("bottom"))};
        } else {
            Log::Warning(fields.Describe() + ": field 'padding' is not [left, right, top, bottom]; no padding is used");
        }
    }
    childAlignment = ReadAnchorField(fields, "childAlignment", TextAnchor::UpperLeft);
}

void LayoutGroup::Serialize(FieldWriter& out) const {
    Component::Serialize(out);
    FieldValue p = FieldValue::MakeArray();
    // The order must match the array form that Deserialize reads by index: left, right, top,
    // bottom.
    for (float f : {padding.left, padding.right, padding.top, padding.bottom}) p.items.push_back(FieldValue::Float(f));
    out.Set("padding", std::move(p));
    out.SetString("childAlignment", TextAnchorName(childAlignment));
}

// --- horizontal / vertical ---------------------------------------------------------------------------

namespace {
// A child's size when the group controls it: a text's preferred size, else its own.
Vec2 PreferredSize(LayoutRect& r) {
    Vec2 size = r.Size();
    if (const Text* text = r.Owner().GetComponent<Text>()) {
        size.x = text->PreferredWidth();
        size.y = text->PreferredHeight();
    }
    return size;
}
}  // namespace

// Works in a main axis (the stacking direction) and a cross axis, so one routine serves rows and
// columns. The first loop finds sizes and their total, free space is then shared out or turned
// into a starting offset, and the last loop places the children.
void LinearLayoutGroup::Arrange(const Rect& own) {
    std::vector<LayoutRect*> children = LayoutChildren();
    if (children.empty()) return;
    const float innerW = own.width - padding.left - padding.right;
    const float innerH = own.height - padding.top - padding.bottom;
    const float innerMain = vertical_ ? innerH : innerW;
    const float innerCross = vertical_ ? innerW : innerH;
    const bool controlMain = vertical_ ? childControlHeight : childControlWidth;
    const bool controlCross = vertical_ ? childControlWidth : childControlHeight;
    const bool expandMain = vertical_ ? childForceExpandHeight : childForceExpandWidth;
    const bool expandCross = vertical_ ? childForceExpandWidth : childForceExpandHeight;

    std::vector<Vec2> sizes;  // x: main, y: cross
    // Spacing lies only between children, so three children with spacing 10 start the total at 20.
    // The empty check above keeps the count minus one from wrapping around.
    float total = spacing * static_cast<float>(children.size() - 1);
    for (LayoutRect* c : children) {
        const Vec2 s = (controlMain || controlCross) ? PreferredSize(*c) : c->Size();
        const Vec2 own2 = c->Size();
        // The axes are decided separately: a controlled axis takes the preferred size, the other
        // keeps the child's own size.
        Vec2 mc{vertical_ ? (controlMain ? s.y : own2.y) : (controlMain ? s.x : own2.x),
                vertical_ ? (controlCross ? s.x : own2.x) : (controlCross ? s.y : own2.y)};
        // Across the line each child can fill the full inner size alone, so nothing is shared.
        // Expansion has no effect on an axis the group does not control.
        if (expandCross && controlCross) mc.y = innerCross;
        sizes.push_back(mc);
        total += mc.x;
    }
    // Free space is split equally on top of each size, not in proportion. With 320 inside, three
    // children of 50 and spacing 10, the total is 170, so each gains 50 and becomes 100 wide.
    // Children that already overflow are not shrunk.
    if (expandMain && controlMain && total < innerMain) {
        const float extra = (innerMain - total) / static_cast<float>(children.size());
        for (Vec2& s : sizes) s.x += extra;
        total = innerMain;
    }
    // Offsets run downward here, so the vertical anchor factor is inverted to give the share of
    // free space that goes above the block.
    const float mainFactor = vertical_ ? 1 - AnchorY(childAlignment) : AnchorX(childAlignment);
    const float crossFactor = vertical_ ? AnchorX(childAlignment) : 1 - AnchorY(childAlignment);
    // Zero after expansion, since the total then equals the inner size. It goes negative when the
    // children overflow: 140 in 100 with factor 0.5 starts at -20, spilling equally at both ends.
    float pos = (innerMain - total) * mainFactor;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const float cross = (innerCross - sizes[i].y) * crossFactor;
        // Sizes are stored as main and cross, so a vertical group swaps them back into width and
        // height.
        if (vertical_) {
            Place(*children[i], padding.left + cross, padding.top + pos, sizes[i].y, sizes[i].x, own);
        } else {
            Place(*children[i], padding.left + pos, padding.top + cross, sizes[i].x, sizes[i].y, own);
        }
        pos += sizes[i].x + spacing;
    }
}

void LinearLayoutGroup::Deserialize(const Fields& fields) {
    LayoutGroup::Deserialize(fields);
    spacing = static_cast<float>(fields.GetFloat("spacing", 0));
    childControlWidth = fields.GetBool("childControlWidth", false);
    childControlHeight = fields.GetBool("childControlHeight", false);
    childForceExpandWidth = fields.GetBool("childForceExpandWidth", false);
    childForceExpandHeight = fields.GetBool("childForceExpandHeight", false);
}

void LinearLayoutGroup::Serialize(FieldWriter& out) const {
    LayoutGroup::Serialize(out);
    out.SetFloat("spacing", spacing);
    out.SetBool("childControlWidth", childControlWidth);
    out.SetBool("childControlHeight", childControlHeight);
    out.SetBool("childForceExpandWidth", childForceExpandWidth);
    out.SetBool("childForceExpandHeight", childForceExpandHeight);
}

// --- grid -------------------------------------------------------------------------------------------

void GridLayoutGroup::Arrange(const Rect& own) {
    std::vector<LayoutRect*> children = LayoutChildren();
    if (children.empty()) return;
    const int n = static_cast<int>(children.size());
    const float innerW = own.width - padding.left - padding.right;
    const float innerH = own.height - padding.top - padding.bottom;
    int columns = 1;
    if (constraint == Constraint::FixedColumnCount) {
        columns = std::max(constraintCount, 1);
    } else if (constraint == Constraint::FixedRowCount) {
        const int rows = std::max(constraintCount, 1);
        // Rounds up so that no child is left without a cell: 7 children in 3 rows need 3 columns.
        columns = (n + rows - 1) / rows;
    } else if (cellSize.x + spacing.x > 0) {
        // One spacing is added to the width because the last column has none after it: cells of
        // 100 with spacing 10 in 320 give 330 / 110 = 3 columns. The small extra keeps float
        // rounding from dropping a column that fits exactly. A cell wider than the group still
        // gets one column.
        columns = std::max(1, static_cast<int>(std::floor((innerW + spacing.x + 0.001f) / (cellSize.x + spacing.x))));
    }
    // Unused columns must not widen the block, or a few children in a wide grid would be aligned
    // as if the row were full.
    columns = std::min(columns, n);
    const int rows = (n + columns - 1) / columns;
    const float blockW = static_cast<float>(columns) * cellSize.x + static_cast<float>(columns - 1) * spacing.x;
    const float blockH = static_cast<float>(rows) * cellSize.y + static_cast<float>(rows - 1) * spacing.y;
    const float x0 = padding.left + (innerW - blockW) * AnchorX(childAlignment);
    const float y0 = padding.top + (innerH - blockH) * (1 - AnchorY(childAlignment));
    for (int i = 0; i < n; ++i) {
        // Cells fill left to right, then down; with 3 columns, child 4 lands in column 1 of row 1,
        // counting from 0.
        const int col = i % columns, row = i / columns;
        Place(*children[static_cast<std::size_t>(i)], x0 + static_cast<float>(col) * (cellSize.x + spacing.x),
              y0 + static_cast<float>(row) * (cellSize.y + spacing.y), cellSize.x, cellSize.y, own);
    }
}

void GridLayoutGroup::Deserialize(const Fields& fields) {
    LayoutGroup::Deserialize(fields);
    cellSize = fields.GetVec2("cellSize", {100, 100});
    spacing = fields.GetVec2("spacing", {});
    const std::string c = fields.GetString("constraint", "Flexible");
    if (c == "FixedColumnCount") {
        constraint = Constraint::FixedColumnCount;
    } else if (c == "FixedRowCount") {
        constraint = Constraint::FixedRowCount;
    } else {
        // A missing field reads as "Flexible" and stays silent; only an unrecognised name is
        // logged.
        if (c != "Flexible") Log::Warning(fields.Describe() + ": unknown grid constraint '" + c + "'; Flexible is used");
        constraint = Constraint::Flexible;
    }
    constraintCount = static_cast<int>(fields.GetInt("constraintCount", 2));
}

void GridLayoutGroup::Serialize(FieldWriter& out) const {
    LayoutGroup::Serialize(out);
    out.SetVec2("cellSize", cellSize);
    out.SetVec2("spacing", spacing);
    // Indexed by the enum's value, so the names must stay in the order of Constraint.
    static const char* names[] = {"Flexible", "FixedColumnCount", "FixedRowCount"};
    out.SetString("constraint", names[static_cast<int>(constraint)]);
    out.SetInt("constraintCount", constraintCount);
}

}  // namespace velora
