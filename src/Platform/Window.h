#pragma once
#include <cstdint>
#include <string>

namespace Platform {

// The main window as the game sees it: opened once, never destroyed by the program.
using WindowHandle = void*;

// Window-level messages, in the shape the game's window procedure handles them.
enum class MessageKind { Close, Size, Activate, Char };
enum class SizeKind { Restored, Minimized, Maximized };
// The window system reports focus, not its cause, so ClickActive is never produced here; the
// window procedure still knows it.
enum class Activation { Inactive, Active, ClickActive };

struct WindowMessage {
    MessageKind kind = MessageKind::Close;
    SizeKind size = SizeKind::Restored;
    Activation activation = Activation::Inactive;
    bool minimized = false; // Activate: the window is minimised at that moment
    uint8_t character = 0;  // Char: one byte of the Windows-1252 code page
};

// Starts the video system once (also for the dialogs); false with a reason when it cannot.
bool InitVideo(std::string* error);

// Closes every window and stops the video system; full screen gives the desktop its mode back.
void QuitVideo();

// Keeps every shared library loaded so far loaded until the process ends. Drivers that the
// window system loads and unloads on its own (GL, desktop bus) otherwise take the origin of
// their allocations with them, and leak reports can no longer tell they are not ours.
void KeepLoadedLibraries();

// Opens the main window: windowed (with a frame, of a fixed size) or full screen at exactly
// width x height, at (0, 0), the system's pointer hidden over it (the interface draws its own
// cursor where the pointer is). Null with a reason on failure.
WindowHandle CreateMainWindow(const std::string& title, int width, int height, bool windowed, std::string* error);

// The display's refresh rate in frames a second for the window, 60 when the display does not
// tell (or there is no window).
int DisplayRefreshRate(WindowHandle window);

// Whether the window system asked for the window's picture again (it was uncovered, resized or
// restored) since the last call, which clears the request. A renderer that keeps an unchanged
// picture on screen without drawing it anew must draw it then.
bool TakeRepaintRequest();
void RequestRepaint();

// Typed text as single bytes of the Windows-1252 code page; a character it lacks becomes '?'.
std::string Utf8ToCodePage1252(const std::string& utf8);

// The character code a key press types when the text system gives none: Backspace 8, Tab 9,
// Enter 13, Esc 27, Ctrl+letter 1..26. key is the window system's key symbol, which is the
// ASCII code for these keys; -1 when the press types nothing this way.
int ControlCharacter(int key, bool ctrl, bool alt);

} // namespace Platform
