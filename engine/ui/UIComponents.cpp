/*
 * Ties the UI component classes to the names they are known by in the global component registry,
 * through a single function that registers them one after another.
 */
#include "engine/ui/UIComponents.h"

#include "engine/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/PointerListener.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace velora {

// Each line pairs a class with a string spelled like the class; for Text it is also what
// TypeName() returns, so a rename has to change both. The compiler doesn't compare the string with
// the class, so a misspelt name still builds.
void RegisterUiComponents() {
    ComponentRegistry& r = ComponentRegistry::Global();
    r.Register<Canvas>("Canvas");
    r.Register<Camera>("Camera");
    r.Register<Image>("Image");
    r.Register<RawImage>("RawImage");
    r.Register<Text>("Text");
    r.Register<Button>("Button");
    r.Register<Slider>("Slider");
    r.Register<ScrollView>("ScrollView");
    r.Register<Mask>("Mask");
    r.Register<HorizontalLayoutGroup>("HorizontalLayoutGroup");
    r.Register<VerticalLayoutGroup>("VerticalLayoutGroup");
    r.Register<GridLayoutGroup>("GridLayoutGroup");
    r.Register<EventSystem>("EventSystem");
    r.Register<PointerListener>("PointerListener");
    r.Register<ParticleSystem>("ParticleSystem");
    r.Register<InputField>("InputField");
    r.Register<Scrollbar>("Scrollbar");
    r.Register<Dropdown>("Dropdown");
}

}  // namespace velora
