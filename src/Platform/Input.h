#pragma once
#include <array>
#include <cstdint>

union SDL_Event;

namespace Platform {

// The keyboard as the game reads it: 256 bytes indexed by the classic PC scan code (set 1, with
// 0x80 added for the extended keys); bit 7 set means the key is down.
using KeyState = std::array<uint8_t, 256>;

// One read of the mouse: the motion and wheel gathered since the previous read (the wheel in
// units of 120 per notch, positive away from the player) and four button bytes (bit 7 = down).
// Buttons are 0 left, 1 right, 2 middle, 3 the first side button.
struct MouseState {
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t wheel = 0;
    std::array<uint8_t, 4> buttons = {0, 0, 0, 0};
};

// The scan code of an SDL scancode; 0 (no key) when the PC keyboard has no such key.
uint8_t ScanCodeFromSdl(int sdlScancode);

// The keyboard and mouse devices of the input task. A read that fails leaves the output as no
// keys, no motion and no buttons.
class IInputDevice {
public:
    virtual ~IInputDevice() = default;
    // Opens what the device needs beyond keyboard and mouse; never fails the caller.
    virtual void Open() {}
    virtual void Close() {}
    // Feeds one window-system event (keys, motion, wheel, buttons); others are ignored.
    virtual void HandleEvent(const SDL_Event& /*event*/) {}
    virtual bool ReadKeyboard(KeyState& out) = 0;
    // Hands over the gathered motion and wheel and clears them.
    virtual bool ReadMouse(MouseState& out) = 0;
};

// The real device, fed by the event pump. SDL's own key state is not used because it ignores
// pushed events; key repeats change nothing here, so edges come from the state alone.
class SdlInputDevice : public IInputDevice {
public:
    ~SdlInputDevice() override;
    // Opens the first game controller SDL offers, if any; it is never read.
    void Open() override;
    void Close() override;
    void HandleEvent(const SDL_Event& event) override;
    bool ReadKeyboard(KeyState& out) override;
    bool ReadMouse(MouseState& out) override;
    bool HasController() const { return m_controller != nullptr; }

    // The steps HandleEvent takes, in the window system's own numbering: an SDL scancode, SDL's
    // button number (1 left, 2 middle, 3 right), wheel notches as reported.
    void OnKey(int sdlScancode, bool down);
    void OnMotion(int32_t dx, int32_t dy);
    void OnWheel(int32_t notches, bool flipped);
    void OnButton(int sdlButton, bool down);

private:
    KeyState m_keys = {};
    MouseState m_mouse;
    void* m_controller = nullptr;
    bool m_joystickInitialised = false;
};

// A device whose state tests set directly.
class FakeInputDevice : public IInputDevice {
public:
    bool ReadKeyboard(KeyState& out) override
    {
        out = keys;
        return true;
    }
    bool ReadMouse(MouseState& out) override
    {
        out = mouse;
        mouse.dx = mouse.dy = mouse.wheel = 0;
        return true;
    }
    void Press(uint8_t code) { keys[code] = 0x80; }
    void Release(uint8_t code) { keys[code] = 0; }

    KeyState keys = {};
    MouseState mouse;
};

} // namespace Platform
