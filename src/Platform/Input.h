#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <deque>

union SDL_Event;

namespace Platform {

// The keyboard as the game reads it: 256 bytes indexed by the classic PC scan code (set 1, with
// 0x80 added for the extended keys); bit 7 set means the key is down.
using KeyState = std::array<uint8_t, 256>;

// One read of the mouse: where the pointer stands over the window (in window pixels, which are the
// picture's pixels: the window keeps the size of the picture), the wheel turned since the previous
// read (in units of 120 per notch, positive away from the player) and four button bytes
// (bit 7 = down). Buttons are 0 left, 1 right, 2 middle, 3 the first side button.
struct MouseState {
    int32_t x = 0;
    int32_t y = 0;
    bool placed = false; // false until the pointer has been seen over the window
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
    // Hands over where the pointer is, the buttons and the wheel turned since the last read.
    virtual bool ReadMouse(MouseState& out) = 0;
    // Where the pointer stands now, the newest place the window system told, whatever the reads
    // have taken yet; false until the pointer has been seen over the window.
    virtual bool PeekPointer(int32_t& x, int32_t& y) const = 0;
};

// The real device, fed by the event pump. SDL's own key state is not used because it ignores
// pushed events; key repeats change nothing here, so edges come from the state alone.
//
// Reads come once a frame, but keys and buttons can go down and up again in less time than that.
// What arrives between two reads is kept in order and handed out in slices: a read takes the
// changes up to the first key or button that would change a second time (and, for the mouse, up to
// a move after a button changed), so a tap between two frames is a press in one read and a release
// in the next, and a click counts where the pointer was when it happened.
class SdlInputDevice : public IInputDevice {
public:
    ~SdlInputDevice() override;
    // Opens the first game controller SDL offers, if any; it is never read.
    void Open() override;
    void Close() override;
    void HandleEvent(const SDL_Event& event) override;
    bool ReadKeyboard(KeyState& out) override;
    bool ReadMouse(MouseState& out) override;
    bool PeekPointer(int32_t& x, int32_t& y) const override;

    // The steps HandleEvent takes, in the window system's own numbering: an SDL scancode, the
    // pointer in window pixels, wheel notches as reported, SDL's button number (1 left, 2 middle,
    // 3 right) with where the pointer was.
    void OnKey(int sdlScancode, bool down);
    void OnMotion(int32_t x, int32_t y);
    void OnWheel(int32_t notches, bool flipped);
    void OnButton(int sdlButton, bool down, int32_t x, int32_t y);

    // Beyond this many slices waiting, changes fold into the newest (a stalled game must not grow
    // without bound); a press and release folded so cancel out.
    static constexpr size_t kMaxSlices = 64;

private:
    struct KeySlice {
        KeyState keys = {};
        std::bitset<256> changed;
    };
    struct MouseSlice {
        MouseState state;
        std::bitset<4> changed; // buttons
    };
    // The newest slice, or a new one after it when a change must wait for the next read.
    KeySlice& KeySliceFor(bool startNew);
    MouseSlice& MouseSliceFor(bool startNew);

    // Oldest first; never empty: the last is the state now.
    std::deque<KeySlice> m_keys = std::deque<KeySlice>(1);
    std::deque<MouseSlice> m_mouse = std::deque<MouseSlice>(1);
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
        mouse.wheel = 0;
        return true;
    }
    bool PeekPointer(int32_t& x, int32_t& y) const override
    {
        x = mouse.x;
        y = mouse.y;
        return mouse.placed;
    }
    void Press(uint8_t code) { keys[code] = 0x80; }
    void Release(uint8_t code) { keys[code] = 0; }

    KeyState keys = {};
    MouseState mouse;
};

} // namespace Platform
