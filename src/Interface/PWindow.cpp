/*
 * Implements the quads a screen is built from, along with the text entry box. A CPWindow holds
 * four vertices that its owning CPInterface gathers into one mesh. A CPButton holds three such
 * windows, for normal, over and pressed, and hands out whichever one its state picks. Hover events
 * are sent by category "interface", and a release inside an element goes to the owner's script. A
 * CPEditBox keeps its text and rebuilds the shown string through the font manager after each
 * change.
 */
#include "Interface/PWindow.h"

#include <cstdio>

#include "Core/PGameObject.h"
#include "Core/PTextReader.h"
#include "Interface/PFontManager.h"
#include "Interface/PInterface.h"
#include "Interface/TextFields.h"
#include "Script/PScriptManager.h"

using namespace InterfaceText;

CPWindow::CPWindow(CPInterface* owner) : m_owner(owner)
{
    BuildQuad(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

void CPWindow::BuildQuad(float w, float h, float u, float v, float du, float dv)
{
    // Corners run top-left, top-right, bottom-right, bottom-left. HitTest reads the x of corners 0
    // and 1 and the y of corners 0 and 2, so it depends on this order.
    const float corners[4][4] = {{0.0f, 0.0f, u, v}, {w, 0.0f, u + du, v}, {w, h, u + du, v + dv}, {0.0f, h, u, v + dv}};
    for (int i = 0; i < 4; ++i) {
        SPVertex vertex{};
        vertex.x = corners[i][0];
        vertex.y = corners[i][1];
        vertex.nz = -1.0f;
        // Takes the current colour, so a rebuild keeps a colour set earlier.
        vertex.diffuse = m_colour;
        vertex.u = corners[i][2];
        vertex.v = corners[i][3];
        m_vertices[i] = vertex;
    }
}

void CPWindow::SetColour(uint32_t colour)
{
    m_colour = colour;
    for (SPVertex& vertex : m_vertices)
        vertex.diffuse = colour;
}

bool CPWindow::HitTest(float x, float y) const
{
    return m_x + m_vertices[0].x <= x && x <= m_x + m_vertices[1].x && m_y + m_vertices[0].y <= y &&
           y <= m_y + m_vertices[2].y;
}

bool CPWindow::Init(const std::string& name, float textureWidth, float textureHeight, float x, float y, float w,
                    float h, float u, float v, float du, float dv)
{
    m_name = name;
    // Stored half a unit above and left of the given place, as Load does too.
    m_x = x - 0.5f;
    m_y = y - 0.5f;
    m_visible = true;
    // Texture offsets become fractions: u 64 with a texture width of 512 gives 0.125.
    BuildQuad(w, h, u / textureWidth, v / textureHeight, du / textureWidth, dv / textureHeight);
    return true;
}

bool CPWindow::Load(CPTextReader& reader, float textureWidth, float textureHeight)
{
    std::string line;
    reader.ReadLine(line);
    // One line of the form name x,y,w,h,u,v,du,dv, with an optional ninth field. Load reads
    // exactly one line, which lets CPButton read its three states in turn.
    std::vector<std::string> parts = SplitTokens(line, " ", true);
    m_name = Field(parts, 0);
    std::vector<std::string> f = SplitTokens(Field(parts, 1), ",", true);
    m_x = ToFloat(Field(f, 0)) - 0.5f;
    m_y = ToFloat(Field(f, 1)) - 0.5f;
    BuildQuad(ToFloat(Field(f, 2)), ToFloat(Field(f, 3)), ToFloat(Field(f, 4)) / textureWidth,
              ToFloat(Field(f, 5)) / textureHeight, ToFloat(Field(f, 6)) / textureWidth,
              ToFloat(Field(f, 7)) / textureHeight);
    // Any ninth value other than "false" shows the window; without one, the visibility stays as it
    // was.
    if (f.size() > 8)
        SetVisible(f[8] != "false");
    return true;
}

void CPWindow::SendToInterfaceScripts(const char* command) const
{
    if (CPScriptManager* scripts = GetScriptManager())
        scripts->SendCommandByCategory("interface", command, m_name);
}

void CPWindow::SetSize(float w, float h)
{
    const float corners[4][2] = {{0.0f, 0.0f}, {w, 0.0f}, {w, h}, {0.0f, h}};
    for (int i = 0; i < 4; ++i) {
        m_vertices[i].x = corners[i][0];
        m_vertices[i].y = corners[i][1];
        m_vertices[i].z = 0.0f;
    }
}

bool CPWindow::OnMouseOver(float, float)
{
    SendToInterfaceScripts("mouse_window_over");
    // Plain windows report false here and on mouse-out, where CPButton reports true.
    return false;
}

bool CPWindow::OnMouseOut(float, float)
{
    SendToInterfaceScripts("mouse_window_out");
    return false;
}

bool CPWindow::OnMouseDown(int, float, float)
{
    return false;
}

bool CPWindow::OnMouseUp(int, float x, float y)
{
    if (!HitTest(x, y))
        return false;
    char position[64];
    // The command is the name with the point appended, for example "ok,12.000000,34.000000". Any
    // mouse button fires it.
    std::snprintf(position, sizeof(position), ",%f,%f", x, y);
    CPScriptManager* scripts = GetScriptManager();
    if (scripts && m_owner)
        scripts->SendCommandByObject(m_owner->GetScript(), "window", m_name + position);
    return false;
}

CPButton::CPButton(CPInterface* owner) : CPWindow(owner) {}

CPButton::~CPButton()
{
    // The body runs before any member is destroyed, so these references are dropped before the
    // owning unique pointers free the state windows.
    for (auto& state : m_states)
        state = nullptr;
}

void CPButton::SetEnabled(bool enabled)
{
    m_state = kNormal;
    if (m_owner)
        m_owner->UpdateBuffers();
    m_enabled = enabled;
}

bool CPButton::HitTest(float x, float y) const
{
    // Only the normal-state quad decides hits, whatever shape the over or pressed quads have.
    return m_states[0].IsValid() && m_states[0]->HitTest(x, y);
}

bool CPButton::Load(CPTextReader& reader, float textureWidth, float textureHeight)
{
    m_state = kNormal;
    for (int i = 0; i < 3; ++i) {
        // Three lines are read in turn and stored at state indexes 0, 1 and 2. The button takes
        // its name, position and visibility from the first.
        m_ownedStates[i] = std::make_unique<CPWindow>(m_owner);
        m_states[i] = m_ownedStates[i].get();
        m_states[i]->Load(reader, textureWidth, textureHeight);
    }
    SetVisible(m_states[0]->IsVisible());
    m_name = m_states[0]->GetName();
    m_x = m_states[0]->GetX();
    m_y = m_states[0]->GetY();
    return true;
}

const SPVertex* CPButton::GetVertices() const
{
    // Falls back to its own empty quad while the state window is missing, as before Load.
    return m_states[m_state].IsValid() ? m_states[m_state]->GetVertices() : CPWindow::GetVertices();
}

const uint16_t* CPButton::GetIndices() const
{
    return m_states[m_state].IsValid() ? m_states[m_state]->GetIndices() : CPWindow::GetIndices();
}

void CPButton::SetVisible(bool visible)
{
    // A button that is shown again starts unhighlighted.
    m_state = kNormal;
    m_visible = visible;
}

void CPButton::SetSize(float w, float h)
{
    CPWindow::SetSize(w, h);
    for (auto& state : m_states)
        if (state.IsValid())
            state->SetSize(w, h);
}

bool CPButton::OnMouseOver(float, float)
{
    m_state = kOver;
    SendToInterfaceScripts("mouse_button_over");
    return true;
}

bool CPButton::OnMouseOut(float, float)
{
    m_state = kNormal;
    SendToInterfaceScripts("mouse_button_out");
    return true;
}

bool CPButton::OnMouseDown(int button, float, float)
{
    if (button != 0)
        return false;
    m_state = kPressed;
    return true;
}

bool CPButton::OnMouseUp(int button, float x, float y)
{
    if (button != 0)
        return false;
    // Releasing inside sends the button's name to the owner's script and keeps the over state.
    // Releasing outside only resets the state and sends no command.
    if (HitTest(x, y)) {
        m_state = kOver;
        CPScriptManager* scripts = GetScriptManager();
        if (scripts && m_owner)
            scripts->SendCommandByObject(m_owner->GetScript(), "button", m_name);
    } else {
        m_state = kNormal;
    }
    return true;
}

CPEditBox::CPEditBox(const SPWindowText& text, int maxLength)
    : m_object(text.object), m_font(text.font), m_x(text.x), m_y(text.y), m_maxLength(maxLength)
{
    ShowWithCaret();
}

// A non-positive maximum leaves the text empty, and a longer initial text is cut to the maximum.
CPEditBox::CPEditBox(const SPWindowText& text, int maxLength, const std::string& initialText)
    : m_object(text.object), m_font(text.font), m_x(text.x), m_y(text.y),
      m_text(initialText.substr(0, maxLength > 0 ? static_cast<size_t>(maxLength) : 0)), m_maxLength(maxLength)
{
    ShowWithCaret();
}

void CPEditBox::SetText(const std::string& text)
{
    m_text = text.substr(0, GetMaxLength());
    ShowWithCaret();
}

bool CPEditBox::ProcessKey(int32_t code)
{
    // Only the low byte counts: a code of 0x161 reads as 'a' and is stored as 'A'.
    const auto c = static_cast<uint8_t>(code & 0xff);
    const bool room = m_text.size() < GetMaxLength();
    // Only ASCII lowercase is raised; accented letters go in as typed. A full box refuses letters
    // and spaces and returns false, while backspace on an empty box still returns true.
    if (IsAlphaNumeric(c) && room)
        m_text += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    else if (c == kSpace && room)
        m_text += ' ';
    else if (c == kBackspace && !m_text.empty())
        m_text.pop_back();
    else if (c != kBackspace)
        return false;
    ShowWithCaret();
    return true;
}

bool CPEditBox::IsAlphaNumeric(uint8_t c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    switch (c) {
    case 0x83: // f with hook
    case 0x8a: // S caron
    case 0x8c: // OE
    case 0x8e: // Z caron
    case 0x9a: // s caron
    case 0x9c: // oe
    case 0x9e: // z caron
    case 0x9f: // Y diaeresis
    case 0xaa: // feminine ordinal
    case 0xb5: // micro
    case 0xba: // masculine ordinal
        return true;
    default:
        // The accented letters, less the multiplication and division signs.
        return c >= 0xc0 && c != 0xd7 && c != 0xf7;
    }
}

void CPEditBox::ShowWithCaret()
{
    // The underscore is the caret and is added only to the shown string. Without a font manager,
    // nothing is rebuilt.
    if (CPFontManager* fonts = CPFontManager::GetInstance())
        fonts->BuildText(m_object, m_x, m_y, m_font, m_text + "_");
}
