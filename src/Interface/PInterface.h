#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/PGameObject.h"
#include "Interface/PWindow.h"
#include "Platform/Gfx.h"
#include "Render/PRenderObject.h"

class IPInterfaceInput;
class IPInterfaceStrings;

// What a screen owns and frees. A base ahead of CPGameObject, so it outlives the game-object part,
// whose destructor still reaches the children and the visual.
class CPInterfaceStore {
public:
    template <class T>
    T* Keep(std::unique_ptr<T> object)
    {
        T* raw = object.get();
        m_owned.push_back(std::move(object));
        return raw;
    }

protected:
    CPInterfaceStore() = default;
    ~CPInterfaceStore();

private:
    // Freed newest first: a text object goes before the render object made just ahead of it.
    std::vector<std::unique_ptr<IPMMObject>> m_owned;
};

// One 2D overlay (menu page, dialog, race display) read from Data\Interface\<name><width>.int.
// Its windows and buttons are the quads of one mesh; texts, edit boxes and the cursor are children.
class CPInterface : private CPInterfaceStore, public CPGameObject {
public:
    CPInterface();
    ~CPInterface() override;

    // The game-object name stays "Interface"; the screen's own name is kept beside it.
    std::string GetClassName() const override { return "CPInterface - " + m_screenName; }
    void Activate(int32_t priority) override;
    void Deactivate() override;
    virtual void Load(const std::string& name, int layer);
    virtual void Draw();
    virtual void ActivateSilent(int32_t priority);

    // Rebuilds the quad mesh from the visible elements of the draw list.
    void UpdateBuffers();
    // Per-screen routing steps.
    void UpdateHover(float x, float y);
    void SetHover(float x, float y);
    void FocusNext();
    void FocusPrevious();
    void SendMenuUp() { SendMenuEvent("menu_up"); }
    void SendMenuDown() { SendMenuEvent("menu_down"); }
    void SendMenuLeft() { SendMenuEvent("menu_left"); }
    void SendMenuRight() { SendMenuEvent("menu_right"); }
    void PressFocused();
    void ReleaseFocused();
    void MouseDown(int button, float x, float y);
    void MouseUp(int button, float x, float y);
    // Enables or disables an element by exact name; disabling the hovered one also sends its out
    // event and drops the hover. False when the screen has no such element.
    bool LockElement(const std::string& name, bool enabled);
    // Hides the current cursor, makes the named one current (none when the screen has no cursor
    // of that name) and shows it at the last mouse position.
    void SetCursor(const std::string& name);
    // When the hovered element is a button, sends its mouse-out event and drops the hover.
    void DeselectCurrentButton();
    // Null when the screen has nothing of that exact name.
    CPWindow* FindElement(const std::string& name) const;
    CPEditBox* FindEditBox(const std::string& name) const;
    const SPWindowText* FindText(const std::string& name) const;

    // Routing over every screen, newest first.
    static void OnMouseMove(float x, float y);
    static void OnMouseDown(int button, float x, float y);
    static void OnMouseUp(int button, float x, float y);
    static void OnArrowUp();
    static void OnArrowDown();
    static void OnArrowLeft();
    static void OnArrowRight();
    static void OnEnterDown();
    static void OnEnterUp();
    static void OnMenuRight();
    static void OnMenuLeft();

    // Every live screen in construction order.
    static const std::vector<CPInterface*>& GetScreens();
    // Puts the cursor of every active screen where the pointer is now, as the window system last
    // told the input: the cursor is the player's hand, so each picture shows it there, landed
    // rather than blended between the world's steps (the steps still read the pointer, for the
    // hover and the clicks, once each).
    static void PlaceCursorsAtPointer();
    // The calls the input task makes into the screens.
    static IPInterfaceInput* GetInputCalls();
    // Lets LockButton and UnlockButton reach the screens' elements.
    static void InstallButtonLockHook();
    // The table the screens' texts come from; with none, they show nothing.
    static void SetStrings(const IPInterfaceStrings* strings) { s_strings = strings; }
    static const IPInterfaceStrings* GetStrings() { return s_strings; }

    CPRenderObject* GetRenderObject() const { return m_renderObject.Get(); }
    bool IsActive() const { return m_active; }
    // The frame (g_FrameCount) of the last Draw: a script draws its screen each frame it shows it.
    int GetDrawnFrame() const { return m_drawnFrame; }
    const std::string& GetScriptName() const { return m_scriptName; }
    const std::string& GetTextureName() const { return m_textureName; }

    float m_mouseX = 0.0f;
    float m_mouseY = 0.0f;
    std::unordered_map<std::string, CPSmartPointer<CPWindow>> m_elements;
    std::list<CPSmartPointer<CPWindow>> m_drawList;
    std::list<CPSmartPointer<CPWindow>> m_focusList;
    std::unordered_map<std::string, CPSmartPointer<CPEditBox>> m_editBoxes;
    CPSmartPointer<CPWindow> m_hovered;
    std::unordered_map<std::string, SPWindowText> m_texts;
    Platform::GfxLight m_light;
    bool m_lightOn = false;
    CPSmartPointer<CPGameObject> m_cursor;
    std::unordered_map<std::string, CPSmartPointer<CPGameObject>> m_cursors;
    bool m_active = false;
    std::string m_cursorName;

protected:
    // A new window or button owned by this screen.
    template <class T>
    T* MakeElement()
    {
        return Keep(std::make_unique<T>(this));
    }
    // A child object named "text" with its own mesh render object.
    CPSmartPointer<CPGameObject> MakeMeshChild(const std::string& name);
    void SetScreenMaterial(int layer, const std::string& effect, const std::string& texture);

private:
    void ReadLight(const std::string& line, int layer);
    void ReadElement(const std::string& keyword, class CPTextReader& reader);
    void ReadText(class CPTextReader& reader);
    void ReadEditBox(class CPTextReader& reader);
    void MakeCursor(const CPWindow& window);
    // Moves the cursor object with its children so its corner 0 sits at (x, y).
    void PlaceCursor(float x, float y);
    void SendMenuEvent(const char* command) const;
    bool Qualifies(const CPWindow* element) const;
    // Moves the hover to the topmost qualifying element at (x, y). An element that does not
    // answer its mouse-over stays hovered after a pointer move, not after a focus step.
    void HoverAt(float x, float y, bool keepUnanswered);
    bool IsInFocusList(const CPWindow* element) const;
    void FocusStep(bool forward);

    CPSmartPointer<CPRenderObject> m_renderObject;
    std::string m_scriptName;
    std::string m_textureName;
    std::string m_screenName = "Interface";
    float m_textureWidth = 0.0f;
    float m_textureHeight = 0.0f;
    int m_drawnFrame = -1;

    static const IPInterfaceStrings* s_strings;
};
