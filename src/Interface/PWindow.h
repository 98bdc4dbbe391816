#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Core/IPMMObject.h"
#include "Core/PSmartPointer.h"
#include "Render/SPVertex.h"

class CPGameObject;
class CPInterface;
class CPTextReader;

// A text placed on a screen: its glyph object, font and pen origin.
struct SPWindowText {
    CPSmartPointer<CPGameObject> object;
    std::string font;
    float x = 0.0f;
    float y = 0.0f;
};

// One textured quad of a screen with a name and a place; reports the pointer to scripts.
class CPWindow : public IPMMObject {
public:
    explicit CPWindow(CPInterface* owner);
    ~CPWindow() override = default;
    CPWindow(const CPWindow&) = delete;
    CPWindow& operator=(const CPWindow&) = delete;

    int GetSize() const override { return static_cast<int>(sizeof(CPWindow)); }
    std::string GetClassName() const override { return "CPWindow"; }
    virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
    // Inclusive on all four edges.
    virtual bool HitTest(float x, float y) const;
    virtual bool Init(const std::string& name, float textureWidth, float textureHeight, float x, float y, float w,
                      float h, float u, float v, float du, float dv);
    // Reads one window line: "name x,y,w,h,u,v,du,dv[,visibility]".
    virtual bool Load(CPTextReader& reader, float textureWidth, float textureHeight);
    virtual const SPVertex* GetVertices() const { return m_vertices.data(); }
    virtual const uint16_t* GetIndices() const { return m_indices.data(); }
    virtual void SetVisible(bool visible) { m_visible = visible; }
    // Corners at (0, 0), (w, 0), (w, h), (0, h); the texture rectangle stays.
    virtual void SetSize(float w, float h);
    // Each returns true when the screen must rebuild its quads.
    virtual bool OnMouseOver(float x, float y);
    virtual bool OnMouseOut(float x, float y);
    virtual bool OnMouseDown(int button, float x, float y);
    virtual bool OnMouseUp(int button, float x, float y);

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    bool IsVisible() const { return m_visible; }
    bool IsEnabled() const { return m_enabled; }
    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    void SetPosition(float x, float y)
    {
        m_x = x;
        m_y = y;
    }
    // The colour and the diffuse colour of the four corners.
    void SetColour(uint32_t colour);
    CPInterface* GetOwner() const { return m_owner; }

protected:
    void BuildQuad(float w, float h, float u, float v, float du, float dv);
    void SendToInterfaceScripts(const char* command) const;

    CPInterface* m_owner;
    std::array<SPVertex, 4> m_vertices{};
    std::array<uint16_t, 6> m_indices{0, 1, 2, 0, 2, 3};
    std::string m_name;
    bool m_visible = true;
    bool m_enabled = true;
    float m_x = 0.0f;
    float m_y = 0.0f;
    uint32_t m_colour = 0xffffffff;
};

// A window with three pictures (normal, pointer over, pressed) that sends "button" on a click.
// It is drawn at its own place with the current state's quad; its hit area is state window 0's.
class CPButton : public CPWindow {
public:
    static constexpr int kNormal = 0;
    static constexpr int kOver = 1;
    static constexpr int kPressed = 2;

    explicit CPButton(CPInterface* owner);
    ~CPButton() override;

    int GetSize() const override { return static_cast<int>(sizeof(CPButton)); }
    std::string GetClassName() const override { return "CPButton"; }
    void SetEnabled(bool enabled) override;
    bool HitTest(float x, float y) const override;
    // Reads three window lines: normal, over, pressed.
    bool Load(CPTextReader& reader, float textureWidth, float textureHeight) override;
    const SPVertex* GetVertices() const override;
    const uint16_t* GetIndices() const override;
    void SetVisible(bool visible) override;
    // Every state picture takes the size, so the button keeps one size and hit area in all states.
    void SetSize(float w, float h) override;
    bool OnMouseOver(float x, float y) override;
    bool OnMouseOut(float x, float y) override;
    bool OnMouseDown(int button, float x, float y) override;
    bool OnMouseUp(int button, float x, float y) override;

    int GetState() const { return m_state; }
    const CPSmartPointer<CPWindow>& GetStateWindow(int state) const { return m_states[state]; }

private:
    // Owned here, declared before the counted holders so those let go first.
    std::array<std::unique_ptr<CPWindow>, 3> m_ownedStates;
    std::array<CPSmartPointer<CPWindow>, 3> m_states;
    int32_t m_state = kNormal;
};

// A text field on a screen; the script functions edit its text and lay it out again. The text
// never holds more than the maximum length (a negative maximum holds nothing).
class CPEditBox : public IPMMObject {
public:
    static constexpr int kBackspace = 8;
    static constexpr int kSpace = 32;

    CPEditBox(const SPWindowText& text, int maxLength);
    CPEditBox(const SPWindowText& text, int maxLength, const std::string& initialText);

    int GetSize() const override { return static_cast<int>(sizeof(CPEditBox)); }
    std::string GetClassName() const override { return "CPEditBox"; }

    // The first maximum-length characters of the text, shown with the caret.
    void SetText(const std::string& text);
    // One typed character (the low byte of code, a Windows-1252 code): a letter or digit is
    // appended upper-cased (ASCII letters only) and a space appended while the text is shorter
    // than the maximum; Backspace removes the last character. Anything else, or a full box,
    // changes nothing and lays nothing out; false then.
    bool ProcessKey(int32_t code);
    size_t GetMaxLength() const { return m_maxLength > 0 ? static_cast<size_t>(m_maxLength) : 0; }
    // Whether the system's classification counts the Windows-1252 character as a letter or digit.
    static bool IsAlphaNumeric(uint8_t c);

    CPSmartPointer<CPGameObject> m_object;
    std::string m_font;
    float m_x = 0.0f;
    float m_y = 0.0f;
    std::string m_text;
    int32_t m_maxLength = 0;

private:
    void ShowWithCaret();
};
