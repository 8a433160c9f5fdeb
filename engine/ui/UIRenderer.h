// The software renderer: draws every root canvas (ascending sort order, each tree in child order, masks
// clipping) into the screen buffer. Images fill their rect with their colour or with their sprite
// tinted by it, raw images show their texture's uv rect, texts draw their glyphs in colour; everything
// alpha-blends over what is below, on an opaque black screen. A pressed button's image is drawn
// darker. Images and glyphs sit where their meshes put them after the mesh effects (a mirrored image,
// spaced letters). An input field's text gets its selection highlight below it and its caret above
// it. The image effects of cameras run over the finished screen. Nothing renders unless RenderScreen
// is called (a screenshot, the preview window).
//
// Main loop only.
#pragma once

#include <span>
#include <string>

#include "engine/Color.h"

namespace velora {

class UITree;

// Renders at Screen::Width() x Screen::Height() into ScreenBuffer.
void RenderScreen();
// Renders the laid-out tree into `target` (width * height colours, row 0 at the bottom).
void RenderTree(const UITree& tree, std::span<Color> target, int width, int height);
// The screen buffer as a PNG file; false with *error set when there is nothing to write or the file
// cannot be written.
bool WriteScreenPng(const std::string& path, std::string* error);

}  // namespace velora
