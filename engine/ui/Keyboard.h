// Key codes of the injected key events (the desktop window's own codes, so its keys arrive as they
// are: printable keys as their ASCII code, the others in the 0x40000000 range), the keyboard state
// the event system's key events leave behind (held modifiers) and the input method's composition
// string. The clipboard is engine/SystemInfo's.
#pragma once

#include <string>

namespace velora {

enum class KeyCode : int {
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    Delete = 127,
    Home = 0x4000004A,
    PageUp = 0x4000004B,
    End = 0x4000004D,
    PageDown = 0x4000004E,
    RightArrow = 0x4000004F,
    LeftArrow = 0x40000050,
    DownArrow = 0x40000051,
    UpArrow = 0x40000052,
    KeypadEnter = 0x40000058,
    LeftControl = 0x400000E0,
    LeftShift = 0x400000E1,
    LeftAlt = 0x400000E2,
    LeftCommand = 0x400000E3,
    RightControl = 0x400000E4,
    RightShift = 0x400000E5,
    RightAlt = 0x400000E6,
    RightCommand = 0x400000E7,
};

class Keyboard {
public:
    // Starts following the event system's key events (once per process; idempotent).
    static void Track();
    static bool IsDown(int keyCode);
    static bool Shift();
    static bool Control();  // control or command
    static void ReleaseAll();

    // What the input method is composing (shown in the focused field, not yet its text). Set by the
    // platform's input method, or by tests; committing arrives as text input.
    static const std::string& CompositionString();
    static void SetCompositionString(std::string text);
};

}  // namespace velora
