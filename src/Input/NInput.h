#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/IPTask.h"
#include "Platform/Input.h"

// One key binding of Actions.cfg.
struct SPActionBinding {
    uint8_t code = 0;        // scan code, or the low byte of the number on a numbered binding
    std::string keyName;     // the key's name, or the number's text
    std::string text;        // in a key record the action's name; in the action map the line's second text
    bool bound = false;
    bool numbered = false;
};

// The calls the input task makes into the interface screens. The interface installs its own;
// without one, the calls go nowhere.
class IPInterfaceInput {
public:
    virtual ~IPInterfaceInput() = default;
    virtual void OnMouseMove(float x, float y) = 0;
    virtual void OnMouseDown(int button, float x, float y) = 0;
    virtual void OnMouseUp(int button, float x, float y) = 0;
    virtual void OnEnterDown() = 0;
    virtual void OnEnterUp() = 0;
    virtual void OnArrowUp() = 0;
    virtual void OnArrowDown() = 0;
    virtual void OnArrowLeft() = 0;
    virtual void OnArrowRight() = 0;
};

// The input task: each frame reads the keyboard and the mouse and turns what changed into script
// commands (bound actions, standard keys, wheel, buttons, key assignment, "any_key") and calls
// into the interface screens. Also holds the key bindings of Actions.cfg.
class CNInput : public IPTask {
public:
    static constexpr int kKeyNameCount = 212;
    static constexpr const char* kUndefinedKey = "undefined key";

    // Reads the real keyboard and mouse, fed through HandleEvent.
    CNInput();
    explicit CNInput(std::unique_ptr<Platform::IInputDevice> device);
    ~CNInput() override;
    CNInput(const CNInput&) = delete;
    CNInput& operator=(const CNInput&) = delete;
    static CNInput* GetInstance() { return s_instance; }

    int GetSize() const override { return static_cast<int>(sizeof(*this)); }
    std::string GetClassName() const override { return "CNInput"; }
    // Reads Actions.cfg (false when it cannot be read) and opens the devices; a device that
    // cannot be opened does not fail the start.
    bool Start() override;
    void Update() override;
    int GetType() const override { return 3; }

    // The window system's input events, from the event pump.
    void HandleEvent(const SDL_Event& event) { m_device->HandleEvent(event); }
    void ReleaseDevices();
    // The cursor in screen pixels, truncated toward zero.
    void GetMousePosition(int& x, int& y) const;
    // Where the pointer stands now in screen pixels, as the window system last told it (the
    // cursor is where the last read left it); false until the pointer has been seen.
    bool GetPointerNow(float& x, float& y) const;

    // Replaces the bindings with the file's; negative (and nothing changed) when it cannot be read.
    int32_t LoadActions(const std::string& path);
    // Writes the bindings in the file's format, one line per entry of the ordered action names.
    int32_t SaveActions(const std::string& path) const;
    // Gives the action whose second text is text the named key, in the action map only; the
    // action that held that key name loses it first.
    void SetAction(const std::string& text, const std::string& keyName);

    // The bindings by action name, and the action names in the order of the file's lines.
    std::unordered_map<std::string, SPActionBinding>& GetActions() { return m_actions; }
    const std::unordered_map<std::string, SPActionBinding>& GetActions() const { return m_actions; }
    std::vector<std::string>& GetActionNames() { return m_actionNames; }
    const std::vector<std::string>& GetActionNames() const { return m_actionNames; }
    const SPActionBinding& GetKeyRecord(uint8_t code) const { return m_keyRecords[code]; }
    // True once Actions.cfg was read; only then may the bindings be written back.
    bool AreBindingsLoaded() const { return m_bindingsLoaded; }

    void SetActionsEnabled(bool enabled) { m_actionsEnabled = enabled; }
    bool AreActionsEnabled() const { return m_actionsEnabled; }
    void SetWaitingForKey(bool waiting) { m_waitingForKey = waiting; }
    bool IsWaitingForKey() const { return m_waitingForKey; }

    // The key-name table: "undefined key" for codes without a name, also past the table's end.
    static const std::string& GetKeyName(int code);
    // The first code whose name is exactly name (case-sensitive); -1 when none has it.
    static int FindKeyCode(const std::string& name);

    static void SetInterface(IPInterfaceInput* calls) { s_interface = calls; }

private:
    void ReadMouse();
    void PlaceCursor(int32_t x, int32_t y);
    void UpdateButtons(const Platform::MouseState& state);
    void ReadKeys();
    void OnKeyReleased(int code);
    void OnKeyPressed(int code);

    static CNInput* s_instance;
    static IPInterfaceInput* s_interface;

    std::unique_ptr<Platform::IInputDevice> m_device;
    bool m_devicesOpen = false;
    std::array<bool, 3> m_buttonDown = {false, false, false};
    float m_cursorX = 0.0f;
    float m_cursorY = 0.0f;
    Platform::KeyState m_keys = {};
    Platform::KeyState m_previousKeys = {};
    std::array<SPActionBinding, 256> m_keyRecords;
    std::unordered_map<std::string, SPActionBinding> m_actions;
    std::vector<std::string> m_actionNames;
    bool m_actionsEnabled = true;
    bool m_waitingForKey = false;
    bool m_bindingsLoaded = false;
};
