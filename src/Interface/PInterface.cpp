/*
 * Loads screens from Data\Interface\<name><screen width>.int (script name, texture line, light
 * line, then element records) and runs them. Each screen merges its visible elements' quads into
 * one mesh, tracks one hovered element for both pointer and keyboard focus, and can move a cursor
 * object with the pointer. Screens register in a shared list when constructed and leave it when
 * destroyed. The static On* handlers, reached from the input task through CPInterfaceInput, hand
 * each event to every registered screen, newest first. Objects a screen makes are held in its
 * store so they live as long as the screen.
 */
#include "Interface/PInterface.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Core/PFile.h"
#include "Core/PLog.h"
#include "Core/PTextReader.h"
#include "Core/StringUtil.h"
#include "Input/NInput.h"
#include "Interface/IPInterfaceStrings.h"
#include "Interface/PFontManager.h"
#include "Interface/TextFields.h"
#include "Render/PMaterialManager.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "Script/EngineFunctions.h"
#include "Script/PLuaScript.h"
#include "Script/PScriptManager.h"

using namespace InterfaceText;

// Stays null until the string table is installed; texts then load empty.
const IPInterfaceStrings* CPInterface::s_strings = nullptr;

namespace {

// Created on first use; holds plain pointers that constructors add and destructors remove.
std::vector<CPInterface*>& Screens()
{
    static std::vector<CPInterface*> screens;
    return screens;
}

// Newest first, over a copy: an event handler must not upset the walk.
template <class F>
void ForEachScreen(F step)
{
    // Reverse order means the most recently constructed screen handles the event first.
    std::vector<CPInterface*> screens = Screens();
    for (auto it = screens.rbegin(); it != screens.rend(); ++it)
        step(**it);
}

// Forwards each input call to CPInterface's static handler of the same name.
class CPInterfaceInput : public IPInterfaceInput {
public:
    void OnMouseMove(float x, float y) override { CPInterface::OnMouseMove(x, y); }
    void OnMouseDown(int button, float x, float y) override { CPInterface::OnMouseDown(button, x, y); }
    void OnMouseUp(int button, float x, float y) override { CPInterface::OnMouseUp(button, x, y); }
    void OnEnterDown() override { CPInterface::OnEnterDown(); }
    void OnEnterUp() override { CPInterface::OnEnterUp(); }
    void OnArrowUp() override { CPInterface::OnArrowUp(); }
    void OnArrowDown() override { CPInterface::OnArrowDown(); }
    void OnArrowLeft() override { CPInterface::OnArrowLeft(); }
    void OnArrowRight() override { CPInterface::OnArrowRight(); }
};

// Only ASCII A to Z change; layout keywords thus match in any case.
std::string ToLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

// Popping from the back frees the kept objects newest first, which the order in MakeMeshChild
// depends on.
CPInterfaceStore::~CPInterfaceStore()
{
    while (!m_owned.empty())
        m_owned.pop_back();
}

// The screen's own mesh, built by UpdateBuffers, is its visual; the screen joins the shared list
// right away.
CPInterface::CPInterface() : CPGameObject("Interface")
{
    m_elements.reserve(100);
    m_editBoxes.reserve(100);
    m_texts.reserve(100);
    m_cursors.reserve(100);
    m_renderObject = Keep(std::make_unique<CPRenderObject>(this));
    SetVisual(CPSmartPointer<IPMMObject>(m_renderObject.Get()));
    SetVisualType(kVisualMesh);
    Screens().push_back(this);
}

// Leaves the shared list before its pointers are dropped, so no later event walk starts with it.
CPInterface::~CPInterface()
{
    auto& screens = Screens();
    screens.erase(std::remove(screens.begin(), screens.end(), this), screens.end());
    m_hovered = nullptr;
    m_cursor = nullptr;
    m_cursors.clear();
    m_texts.clear();
    m_editBoxes.clear();
    m_focusList.clear();
    m_drawList.clear();
    m_elements.clear();
}

const std::vector<CPInterface*>& CPInterface::GetScreens()
{
    return Screens();
}

// One instance for the program's lifetime, stateless, forwarding to the static handlers.
IPInterfaceInput* CPInterface::GetInputCalls()
{
    static CPInterfaceInput calls;
    return &calls;
}

void CPInterface::InstallButtonLockHook()
{
    EngineFunctions::SetButtonLockHook([](IPMMObject* object, const std::string& element, bool enabled) {
        // The handle comes from a script: only a live screen is touched.
        if (CPInterface* screen = dynamic_cast<CPInterface*>(object))
            screen->LockElement(element, enabled);
    });
}

// Disabling the hovered element sends it a mouse-out at (0, 0) and clears the hover, so Enter no
// longer presses it. The mesh is rebuilt for any known name; an unknown name returns false with
// nothing changed.
bool CPInterface::LockElement(const std::string& name, bool enabled)
{
    auto found = m_elements.find(name);
    if (found == m_elements.end())
        return false;
    CPSmartPointer<CPWindow> element = found->second;
    element->SetEnabled(enabled);
    if (!enabled && m_hovered == element) {
        element->OnMouseOut(0.0f, 0.0f);
        m_hovered = nullptr;
    }
    UpdateBuffers();
    return true;
}

CPWindow* CPInterface::FindElement(const std::string& name) const
{
    auto found = m_elements.find(name);
    return found == m_elements.end() ? nullptr : found->second.Get();
}

CPEditBox* CPInterface::FindEditBox(const std::string& name) const
{
    auto found = m_editBoxes.find(name);
    return found == m_editBoxes.end() ? nullptr : found->second.Get();
}

const SPWindowText* CPInterface::FindText(const std::string& name) const
{
    auto found = m_texts.find(name);
    return found == m_texts.end() ? nullptr : &found->second;
}

// The previous cursor is hidden first, so at most one cursor of the screen is visible; the new one
// appears at the last known mouse position.
void CPInterface::SetCursor(const std::string& name)
{
    if (m_cursor.IsValid())
        m_cursor->SetVisible(false);
    // A name the map lacks is entered with no object: the screen then shows no cursor.
    m_cursor = m_cursors[name];
    m_cursorName = name;
    if (m_cursor.IsValid()) {
        m_cursor->SetVisible(true);
        PlaceCursor(m_mouseX, m_mouseY);
    }
}

// Uses the window system's pointer position, and moves only active screens that have a cursor.
void CPInterface::PlaceCursorsAtPointer()
{
    const CNInput* input = CNInput::GetInstance();
    float x = 0.0f, y = 0.0f;
    if (!input || !input->GetPointerNow(x, y))
        return;
    for (CPInterface* screen : Screens()) {
        if (!screen->m_active || !screen->m_cursor.IsValid())
            continue;
        screen->PlaceCursor(x, y);
        screen->m_cursor->Jump();
    }
}

// Requires a valid cursor. It moves the object and its children, refreshes their matrices, and
// brings a mesh cursor's vertices into world space.
void CPInterface::PlaceCursor(float x, float y)
{
    m_cursor->SetPositionRecursive({x, y, 0.0f});
    m_cursor->UpdateMatrices();
    if (auto* render = dynamic_cast<CPRenderObject*>(m_cursor->GetVisual().Get()))
        render->TransformToWorld();
}

// Only elements of the focus list are released. The hover is cleared before OnMouseOut runs, and
// the element is held locally while it answers.
void CPInterface::DeselectCurrentButton()
{
    if (!IsInFocusList(m_hovered.Get()))
        return;
    CPSmartPointer<CPWindow> element = m_hovered;
    m_hovered = nullptr;
    if (element->OnMouseOut(m_mouseX, m_mouseY))
        UpdateBuffers();
}

CPSmartPointer<CPGameObject> CPInterface::MakeMeshChild(const std::string& name)
{
    // The render object goes into the store first so it is freed after its game object.
    CPRenderObject* render = Keep(std::make_unique<CPRenderObject>(nullptr));
    CPGameObject* object = Keep(std::make_unique<CPGameObject>(name));
    render->SetOwner(object);
    object->SetVisual(CPSmartPointer<IPMMObject>(render));
    object->SetVisualType(kVisualMesh);
    return object;
}

// Without a material manager the screen keeps its current material.
void CPInterface::SetScreenMaterial(int layer, const std::string& effect, const std::string& texture)
{
    if (CPMaterialManager* materials = GetMaterialManager())
        m_renderObject->SetMaterial(materials->GetMaterial(layer, effect, {texture}));
}

// Example: name "main" at a screen width of 800 reads Data\Interface\main800.int. Each remaining
// line is a keyword, lowercased and handed to ReadElement, which reads the element's own lines.
void CPInterface::Load(const std::string& name, int layer)
{
    m_screenName = name;
    SetVisualType(kVisualMesh);
    // Screen names come from scripts: a name that would leave the layouts folder gives an empty
    // screen, as a missing layout does.
    if (!StrIsNameInsideFolder(name)) {
        ReportFailure("the screen name '" + name + "' leaves " + ShownPath("Data\\Interface") +
                      "; the screen stays empty");
        UpdateBuffers();
        return;
    }
    const std::string path = "Data\\Interface\\" + name + std::to_string(Config::screenWidth) + ".int";
    CPFile file(path, false);
    const bool loaded = file.Load() >= 0;
    if (!loaded || !file.GetData()) {
        // Said aloud: a screen size without layouts would otherwise show a silent black window.
        ReportFailure(ShownPath(path) + " does not load: " + (loaded ? "it is empty" : WhyFileDoesNotLoad(path)) +
                      "; the screen '" + name + "' has no layout for a screen width of " +
                      std::to_string(Config::screenWidth) + " and stays empty");
        UpdateBuffers();
        return;
    }
    CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
    std::string line;
    reader.ReadLine(m_scriptName);
    reader.ReadLine(line);
    std::vector<std::string> texture = SplitTokens(line, ",", true);
    m_textureName = Field(texture, 0);
    m_textureWidth = ToFloat(Field(texture, 1));
    m_textureHeight = ToFloat(Field(texture, 2));
    reader.ReadLine(line);
    ReadLight(line, layer);

    // Cleared first so a screen without a script manager runs no script.
    SetScript(nullptr);
    if (CPScriptManager* scripts = GetScriptManager()) {
        CPSmartPointer<CPLuaScript> script;
        scripts->GetScript(m_scriptName, script);
        SetScript(CPSmartPointer<IPScript>(script.Get()));
    }

    while (reader.ReadLine(line))
        ReadElement(ToLower(line), reader);
    UpdateBuffers();
}

// Fields: 1 is "on", 2 to 4 the direction, 5 to 7 the colour, and 8 "smooth" picks interface2.fx.
// The specular colour equals the diffuse and the ambient is black. Example: layer 5 gives material
// layer 205.
void CPInterface::ReadLight(const std::string& line, int layer)
{
    std::vector<std::string> f = SplitTokens(line, ",", true);
    m_lightOn = Field(f, 1) == "on";
    if (m_lightOn) {
        const float r = ToFloat(Field(f, 5));
        const float g = ToFloat(Field(f, 6));
        const float b = ToFloat(Field(f, 7));
        m_light = Platform::GfxLight{};
        m_light.type = Platform::GfxLightType::Directional;
        m_light.direction = {ToFloat(Field(f, 2)), ToFloat(Field(f, 3)), ToFloat(Field(f, 4))};
        m_light.diffuse = {r, g, b, 1.0f};
        m_light.specular = {r, g, b, 1.0f};
        m_light.ambient = {0.0f, 0.0f, 0.0f, 0.0f};
        m_light.range = 10000.0f;
    }
    const std::string effect = Field(f, 8) == "smooth" ? "interface2.fx" : "interface.fx";
    // The layer comes from a script; past the integer range it saturates instead of wrapping.
    const int materialLayer = layer > INT_MAX - 200 ? INT_MAX : 200 + layer;
    SetScreenMaterial(materialLayer, effect, m_textureName);
}

// Unknown keywords are skipped. A window named "cursor" becomes the cursor object and is neither
// drawn in the mesh nor found by name. Buttons also join the focus list in file order, which
// FocusStep walks.
void CPInterface::ReadElement(const std::string& keyword, CPTextReader& reader)
{
    if (keyword == "window") {
        CPWindow* window = MakeElement<CPWindow>();
        window->SetVisible(true);
        window->Load(reader, m_textureWidth, m_textureHeight);
        if (window->GetName() == "cursor") {
            MakeCursor(*window);
            return;
        }
        m_elements[window->GetName()] = window;
        m_drawList.push_back(window);
    } else if (keyword == "button") {
        CPButton* button = MakeElement<CPButton>();
        button->SetVisible(true);
        button->Load(reader, m_textureWidth, m_textureHeight);
        m_elements[button->GetName()] = button;
        m_drawList.push_back(button);
        m_focusList.push_back(button);
    } else if (keyword == "text") {
        ReadText(reader);
    } else if (keyword == "textedit") {
        ReadEditBox(reader);
    }
}

// The record line is "name font,x,y,key". Example: "title sans,10,20,menu" draws the text of
// "menu" in sans at (10.5, 20.5).
void CPInterface::ReadText(CPTextReader& reader)
{
    CPSmartPointer<CPGameObject> object = MakeMeshChild("text");
    std::string line;
    reader.ReadLine(line);
    std::vector<std::string> parts = SplitTokens(line, " ", true);
    std::vector<std::string> f = SplitTokens(Field(parts, 1), ",", true);
    SPWindowText text{object, Field(f, 0), ToFloat(Field(f, 1)) + 0.5f, ToFloat(Field(f, 2)) + 0.5f};
    m_texts[Field(parts, 0)] = text;
    AddChild(object);
    const std::string shown = s_strings ? s_strings->GetString(Field(f, 3)) : std::string();
    if (CPFontManager* fonts = CPFontManager::GetInstance())
        fonts->BuildText(object, text.x, text.y, text.font, shown);
}

// The record line is "name x,y,font,max length[,initial text]", so its field order differs from a
// text's. The box is found by name both as an edit box and as a text.
void CPInterface::ReadEditBox(CPTextReader& reader)
{
    CPSmartPointer<CPGameObject> object = MakeMeshChild("text");
    std::string line;
    reader.ReadLine(line);
    std::vector<std::string> parts = SplitTokens(line, " ", true);
    std::vector<std::string> f = SplitTokens(Field(parts, 1), ",", true);
    SPWindowText text{object, Field(f, 2), ToFloat(Field(f, 0)) + 0.5f, ToFloat(Field(f, 1)) + 0.5f};
    const int maxLength = ToInt(Field(f, 3));
    const bool hasInitial = f.size() > 4;
    // The loader shows the initial text without the caret (as far as the box holds it).
    CPEditBox* box = hasInitial ? Keep(std::make_unique<CPEditBox>(text, maxLength, f[4]))
                                : Keep(std::make_unique<CPEditBox>(text, maxLength));
    m_editBoxes[Field(parts, 0)] = box;
    AddChild(object);
    m_texts[Field(parts, 0)] = text;
    if (CPFontManager* fonts = CPFontManager::GetInstance())
        fonts->BuildText(object, text.x, text.y, text.font, box->m_text);
}

// The window's quad (four vertices, six indices) is copied into a mesh of its own at layer 205
// with the screen's texture; it becomes the current cursor and is registered as "cursor".
void CPInterface::MakeCursor(const CPWindow& window)
{
    CPSmartPointer<CPGameObject> cursor = MakeMeshChild("cursor");
    auto* render = static_cast<CPRenderObject*>(cursor->GetVisual().Get());
    render->SetGeometry(std::vector<SPVertex>(window.GetVertices(), window.GetVertices() + 4),
                        std::vector<uint16_t>(window.GetIndices(), window.GetIndices() + 6));
    if (CPMaterialManager* materials = GetMaterialManager())
        render->SetMaterial(materials->GetMaterial(205, "interface.fx", {m_textureName}));
    m_cursor = cursor;
    AddChild(cursor);
    m_cursors["cursor"] = cursor;
}

// Quads are moved by their element's position and indexed after those before them. The second
// visible quad, for example, gets indices 4 to 7. Hidden elements are skipped.
void CPInterface::UpdateBuffers()
{
    std::vector<SPVertex> vertices;
    std::vector<uint16_t> indices;
    uint16_t base = 0;
    for (const CPSmartPointer<CPWindow>& element : m_drawList) {
        // Sixteen-bit indices: quads past 65536 vertices would wrap onto earlier ones.
        if (!element->IsVisible() || vertices.size() + 4 > 65536)
            continue;
        const SPVertex* quad = element->GetVertices();
        for (int i = 0; i < 4; ++i) {
            SPVertex vertex = quad[i];
            vertex.x += element->GetX();
            vertex.y += element->GetY();
            vertices.push_back(vertex);
        }
        const uint16_t* quadIndices = element->GetIndices();
        for (int i = 0; i < 6; ++i)
            indices.push_back(static_cast<uint16_t>(quadIndices[i] + base));
        base = static_cast<uint16_t>(base + 4);
    }
    m_renderObject->SetGeometry(std::move(vertices), std::move(indices));
}

// The frame is recorded even without a renderer; the light is queued only while the renderer has
// room for it.
void CPInterface::Draw()
{
    m_drawnFrame = g_FrameCount;
    CPRender* render = CPRender::GetInstance();
    if (!render)
        return;
    if (m_lightOn && render->GetLightCount() < Platform::kGfxMaxLights)
        render->QueueLight(m_light);
    if (CPRenderBlock* block = render->GetRenderBlock())
        block->AddGameObject(CPSmartPointer<CPGameObject>(this));
}

// Sets the screen active before OnMouseMove, so this screen's hover and cursor follow the pointer
// at once. OnMouseMove also refreshes every other screen and tells the scripts. The input's
// position is whole pixels; without input the last known position is used.
void CPInterface::Activate(int32_t priority)
{
    m_active = true;
    float x = m_mouseX;
    float y = m_mouseY;
    if (CNInput* input = CNInput::GetInstance()) {
        int ix = 0;
        int iy = 0;
        input->GetMousePosition(ix, iy);
        x = static_cast<float>(ix);
        y = static_cast<float>(iy);
    }
    OnMouseMove(x, y);
    CPGameObject::Activate(priority);
}

// Activates without refreshing the hover or sending a mouse_move command.
void CPInterface::ActivateSilent(int32_t priority)
{
    m_active = true;
    CPGameObject::Activate(priority);
}

void CPInterface::Deactivate()
{
    m_active = false;
    CPGameObject::Deactivate();
}

bool CPInterface::Qualifies(const CPWindow* element) const
{
    return element && element->IsEnabled() && element->IsVisible();
}

bool CPInterface::IsInFocusList(const CPWindow* element) const
{
    return element && std::any_of(m_focusList.begin(), m_focusList.end(),
                                  [element](const CPSmartPointer<CPWindow>& e) { return e.Get() == element; });
}

// The position is stored even on inactive or cursorless screens, so SetCursor can later place a
// cursor there. Only active screens with a cursor follow the pointer.
void CPInterface::UpdateHover(float x, float y)
{
    m_mouseX = x;
    m_mouseY = y;
    if (!m_active || !m_cursor.IsValid())
        return;
    PlaceCursor(x, y);
    HoverAt(x, y, true);
}

void CPInterface::SetHover(float x, float y)
{
    HoverAt(x, y, false);
}

// The search runs from the last element drawn, the topmost, and stops at the first enabled and
// visible hit. keepUnanswered decides whether an element that answers OnMouseOver with false stays
// hovered: pointer moves keep it, focus moves do not.
void CPInterface::HoverAt(float x, float y, bool keepUnanswered)
{
    bool changed = false;
    if (m_hovered.IsValid() && !m_hovered->HitTest(x, y)) {
        changed = m_hovered->OnMouseOut(x, y);
        m_hovered = nullptr;
    }
    for (auto it = m_drawList.rbegin(); it != m_drawList.rend(); ++it) {
        if (!Qualifies(it->Get()) || !(*it)->HitTest(x, y))
            continue;
        m_hovered = *it;
        if ((*it)->OnMouseOver(x, y)) {
            UpdateBuffers();
            return;
        }
        if (!keepUnanswered)
            m_hovered = nullptr;
        break;
    }
    if (changed)
        UpdateBuffers();
}

// Example: focus list A, B, C with B hovered, stepping forward, tries C, then A, then B. Backward
// steps walk the reversed list. With nothing of the list hovered, the first qualifying element is
// taken. The target is hovered at its position plus one pixel.
void CPInterface::FocusStep(bool forward)
{
    if (!m_active || m_focusList.empty())
        return;
    std::vector<CPWindow*> order;
    for (const auto& element : m_focusList)
        order.push_back(element.Get());
    if (!forward)
        std::reverse(order.begin(), order.end());
    CPWindow* target = nullptr;
    auto current = std::find(order.begin(), order.end(), m_hovered.Get());
    if (m_hovered.IsValid() && current != order.end()) {
        // One full turn at most, ending on the hovered element itself; none qualifying leaves
        // the focus where it is.
        const size_t start = static_cast<size_t>(current - order.begin());
        for (size_t step = 1; step <= order.size() && !target; ++step) {
            CPWindow* candidate = order[(start + step) % order.size()];
            if (Qualifies(candidate))
                target = candidate;
        }
    } else {
        for (CPWindow* candidate : order)
            if (Qualifies(candidate)) {
                target = candidate;
                break;
            }
    }
    if (target)
        SetHover(target->GetX() + 1.0f, target->GetY() + 1.0f);
}

void CPInterface::FocusNext()
{
    FocusStep(true);
}

void CPInterface::FocusPrevious()
{
    FocusStep(false);
}

// Inactive screens send nothing; the command goes to the screen's own script with empty arguments.
void CPInterface::SendMenuEvent(const char* command) const
{
    if (!m_active)
        return;
    if (CPScriptManager* scripts = GetScriptManager())
        scripts->SendCommandByObject(GetScript(), command, "");
}

// Enter acts as a left-button press (button 0) one pixel inside the focused button's position.
void CPInterface::PressFocused()
{
    if (!m_active || !IsInFocusList(m_hovered.Get()))
        return;
    CPSmartPointer<CPWindow> element = m_hovered;
    if (element->OnMouseDown(0, element->GetX() + 1.0f, element->GetY() + 1.0f))
        UpdateBuffers();
}

void CPInterface::ReleaseFocused()
{
    if (!m_active || !IsInFocusList(m_hovered.Get()))
        return;
    CPSmartPointer<CPWindow> element = m_hovered;
    if (element->OnMouseUp(0, element->GetX() + 1.0f, element->GetY() + 1.0f))
        UpdateBuffers();
}

void CPInterface::MouseDown(int button, float x, float y)
{
    // The arrow keys may have moved the focus off the element under the pointer: a press goes to
    // what the player points at, as it would after a move. Screens that do not follow the pointer
    // keep pressing their focus.
    if (m_active && m_cursor.IsValid() && !(m_hovered.IsValid() && m_hovered->HitTest(x, y)))
        UpdateHover(x, y);
    if (m_hovered.IsValid() && m_hovered->OnMouseDown(button, x, y))
        UpdateBuffers();
}

void CPInterface::MouseUp(int button, float x, float y)
{
    if (m_hovered.IsValid() && m_hovered->OnMouseUp(button, x, y))
        UpdateBuffers();
}

// The script gets the position as fractions of the screen, once per move. Example: x 400 on a
// width of 800 sends "0.500000" as its first value.
void CPInterface::OnMouseMove(float x, float y)
{
    if (CPScriptManager* scripts = GetScriptManager()) {
        char position[96];
        std::snprintf(position, sizeof(position), "%f,%f", x / static_cast<float>(Config::screenWidth),
                      y / static_cast<float>(Config::screenHeight));
        scripts->SendCommandByCategory("interface", "mouse_move", position);
    }
    ForEachScreen([x, y](CPInterface& screen) { screen.UpdateHover(x, y); });
}

void CPInterface::OnMouseDown(int button, float x, float y)
{
    ForEachScreen([=](CPInterface& screen) { screen.MouseDown(button, x, y); });
}

void CPInterface::OnMouseUp(int button, float x, float y)
{
    ForEachScreen([=](CPInterface& screen) { screen.MouseUp(button, x, y); });
}

void CPInterface::OnArrowUp()
{
    ForEachScreen([](CPInterface& screen) { screen.SendMenuDown(); });
}

void CPInterface::OnArrowDown()
{
    ForEachScreen([](CPInterface& screen) { screen.SendMenuUp(); });
}

void CPInterface::OnArrowLeft()
{
    ForEachScreen([](CPInterface& screen) { screen.SendMenuLeft(); });
}

void CPInterface::OnArrowRight()
{
    ForEachScreen([](CPInterface& screen) { screen.SendMenuRight(); });
}

// Each screen checks its own activity and focus, so only active screens with a focused button
// react.
void CPInterface::OnEnterDown()
{
    ForEachScreen([](CPInterface& screen) { screen.PressFocused(); });
}

void CPInterface::OnEnterUp()
{
    ForEachScreen([](CPInterface& screen) { screen.ReleaseFocused(); });
}

// Moves the focus forward on every active screen; inactive ones return at once in FocusStep.
void CPInterface::OnMenuRight()
{
    ForEachScreen([](CPInterface& screen) { screen.FocusNext(); });
}

void CPInterface::OnMenuLeft()
{
    ForEachScreen([](CPInterface& screen) { screen.FocusPrevious(); });
}
