// Registers the UI component types with the component registry, so templates and scenes can carry
// them: Canvas, Camera, Image, RawImage, Text, Button, Slider, Mask, the layout groups, EventSystem,
// PointerListener, ParticleSystem, InputField, Scrollbar and Dropdown.
#pragma once

namespace velora {

void RegisterUiComponents();

}  // namespace velora
