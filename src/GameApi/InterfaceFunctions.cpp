/*
 * Gives scripts the screen functions: creating screens from layout files, activating and drawing
 * them, showing, moving and sizing their named elements, laying out text, driving edit boxes and
 * the cursor, and picking from a screen point into the level. CreateInterface makes each screen,
 * keeps it in one owning list and hands scripts an object handle. Every other function resolves
 * argument 1 back through ToScreen, and most take an element name as argument 2, so an unresolved
 * handle or unknown name makes the call do nothing or return defaults. The table at the end binds
 * the script names.
 */
#include "GameApi/InterfaceFunctions.h"

#include <memory>
#include <vector>

#include "Game/PCamera.h"
#include "Game/PGameData.h"
#include "Game/PLevel.h"
#include "GameApi/GameFunctions.h"
#include "GameApi/ScreenElements.h"
#include "Interface/PFontManager.h"
#include "Interface/PInterface.h"
#include "Render/PPerspectiveCamera.h"
#include "Script/EngineFunctions.h"
#include "Script/ScriptArgs.h"

using namespace ScriptArgs;

namespace {

// Screens live from CreateInterface to the end of the run: no script function frees one.
std::vector<std::unique_ptr<CPInterface>>& MadeScreens()
{
    // Owns each screen, so the raw pointers given to scripts stay valid until FreeScreens clears
    // it. Holding unique_ptr keeps each screen at a fixed address as the vector grows.
    static std::vector<std::unique_ptr<CPInterface>> screens;
    return screens;
}

// Every function here gives a screen priority 450 when it activates one.
constexpr int32_t kScreenPriority = 450;
// How far the pick into the scene reaches.
constexpr float kPickLength = 100000.0f;

using GameApi::LayOutText;
using GameApi::ToScreen;

CPWindow* ToElement(lua_State* state)
{
    CPInterface* screen = ToScreen(state);
    // A missing screen and a missing element both give null, so callers need a single test.
    return screen ? screen->FindElement(ToString(state, 2)) : nullptr;
}

CPEditBox* ToEditBox(const CPInterface* screen, lua_State* state)
{
    return screen ? screen->FindEditBox(ToString(state, 2)) : nullptr;
}

// The text of a strings.txt key; a key the table lacks is entered with the empty text.
std::string StringOfKey(const std::string& key)
{
    CPGameData* data = CPGameData::GetInstance();
    // Without game data the text is empty and no key is entered.
    return data ? data->m_strings[key] : std::string();
}

int PushPosition(lua_State* state, float x, float y)
{
    lua_pushnumber(state, x);
    lua_pushnumber(state, y);
    // Returns the count of pushed values so callers can return it directly as their result count.
    return 2;
}

void SetCursorNamed(lua_State* state, const std::string& name)
{
    if (CPInterface* screen = ToScreen(state))
        screen->SetCursor(name);
}

} // namespace

namespace GameApi {

CPInterface* ToScreen(lua_State* state, int index) { return ToObject<CPInterface>(state, index, "screen"); }

void LayOutText(const CPInterface* screen, const std::string& element, const std::string* font, const std::string& text)
{
    // Draws through the element's placed-text record, keeping its object and position and using
    // its own font unless the caller passes one. No screen, no such element or no font manager
    // means nothing is drawn.
    const SPWindowText* placed = screen ? screen->FindText(element) : nullptr;
    CPFontManager* fonts = CPFontManager::GetInstance();
    if (placed && fonts)
        fonts->BuildText(placed->object, placed->x, placed->y, font ? *font : placed->font, text);
}

int CreateInterface(lua_State* state)
{
    const std::string name = ToString(state, 1);
    const int32_t layer = ToInteger(state, 2);
    auto screen = std::make_unique<CPInterface>();
    screen->Load(name, layer);
    // emplace_back returns a reference to the stored pointer, so the handle pushed is the owned
    // screen itself; the single result is that handle.
    PushObject(state, MadeScreens().emplace_back(std::move(screen)).get());
    return 1;
}

void FreeScreens()
{
    // Clearing destroys each screen in turn, but the list itself stays usable, so CreateInterface
    // could still add screens afterwards.
    MadeScreens().clear();
}

int ActivateInterface(lua_State* state)
{
    if (CPInterface* screen = ToScreen(state))
        screen->Activate(kScreenPriority);
    return 0;
}

int SilentActivateInterface(lua_State* state)
{
    // Same priority as ActivateInterface; the two differ only in the CPInterface method called.
    if (CPInterface* screen = ToScreen(state))
        screen->ActivateSilent(kScreenPriority);
    return 0;
}

int UpdateInterface(lua_State* state)
{
    if (CPInterface* screen = ToScreen(state))
        screen->Draw();
    return 0;
}

int UpdateInterfaceBuffers(lua_State* state)
{
    if (CPInterface* screen = ToScreen(state))
        screen->UpdateBuffers();
    return 0;
}

int SetWindowVisible(lua_State* state)
{
    if (CPWindow* element = ToElement(state))
        element->SetVisible(ToFlag(state, 3));
    return 0;
}

int SetWindowPosition(lua_State* state)
{
    if (CPWindow* element = ToElement(state))
        element->SetPosition(ToFloat(state, 3), ToFloat(state, 4));
    return 0;
}

// Takes the position as written in a layout file, which the loader stores half a pixel up-left.
int SetWindowPositionShop(lua_State* state)
{
    if (CPWindow* element = ToElement(state))
        element->SetPosition(ToFloat(state, 3) - 0.5f, ToFloat(state, 4) - 0.5f);
    return 0;
}

int GetWindowPosition(lua_State* state)
{
    const CPWindow* element = ToElement(state);
    // Always pushes two numbers, (0, 0) for a missing element, where GetWindowPositionFirst pushes
    // (-1, -1). The second table binds this one to the script name, so scripts see (0, 0).
    return element ? PushPosition(state, element->GetX(), element->GetY()) : PushPosition(state, 0.0f, 0.0f);
}

int GetWindowPositionFirst(lua_State* state)
{
    const CPWindow* element = ToElement(state);
    return element ? PushPosition(state, element->GetX(), element->GetY()) : PushPosition(state, -1.0f, -1.0f);
}

int SetWindowSize(lua_State* state)
{
    if (CPWindow* element = ToElement(state))
        element->SetSize(ToFloat(state, 3), ToFloat(state, 4));
    return 0;
}

int SetCursor(lua_State* state)
{
    // Reads the name with CheckString, where SetCursorFirst uses ToString. The second table binds
    // this one to the script name SetCursor.
    SetCursorNamed(state, CheckString(state, 2));
    return 0;
}

int SetCursorFirst(lua_State* state)
{
    SetCursorNamed(state, ToString(state, 2));
    return 0;
}

int GetCursor(lua_State* state)
{
    const CPInterface* screen = ToScreen(state);
    // Without a screen it pushes nothing, so the script sees nil.
    if (!screen)
        return 0;
    PushString(state, screen->m_cursorName);
    return 1;
}

int SetText(lua_State* state)
{
    LayOutText(ToScreen(state), ToString(state, 2), nullptr, ToString(state, 3));
    return 0;
}

int SetTextString(lua_State* state)
{
    const CPInterface* screen = ToScreen(state);
    // The key is looked up only when a screen exists, so a bad handle enters no key into the
    // strings table.
    if (screen)
        LayOutText(screen, ToString(state, 2), nullptr, StringOfKey(ToString(state, 3)));
    return 0;
}

int SetFont(lua_State* state)
{
    const std::string font = ToString(state, 3);
    LayOutText(ToScreen(state), ToString(state, 2), &font, ToString(state, 4));
    return 0;
}

int SetFontString(lua_State* state)
{
    const CPInterface* screen = ToScreen(state);
    const std::string font = ToString(state, 3);
    // As in SetTextString, the key lookup waits on the screen; the font name is read either way.
    if (screen)
        LayOutText(screen, ToString(state, 2), &font, StringOfKey(ToString(state, 4)));
    return 0;
}

int SetEditBoxText(lua_State* state)
{
    if (CPEditBox* box = ToEditBox(ToScreen(state), state))
        box->SetText(ToString(state, 3));
    return 0;
}

int EditBoxProcessKey(lua_State* state)
{
    if (CPEditBox* box = ToEditBox(ToScreen(state), state))
        box->ProcessKey(ToInteger(state, 3));
    return 0;
}

int EditBoxTextLength(lua_State* state)
{
    const CPInterface* screen = ToScreen(state);
    // A bad screen handle returns nothing, but a screen lacking the box pushes 0, so a script can
    // tell the two apart.
    if (!screen)
        return 0;
    const CPEditBox* box = ToEditBox(screen, state);
    lua_pushnumber(state, box ? static_cast<double>(box->m_text.size()) : 0.0);
    return 1;
}

int GetEditBoxText(lua_State* state)
{
    const CPInterface* screen = ToScreen(state);
    if (!screen)
        return 0;
    const CPEditBox* box = ToEditBox(screen, state);
    // Same split as EditBoxTextLength: no screen gives nil, a missing box gives the empty string.
    PushString(state, box ? box->m_text : std::string());
    return 1;
}

int DeselectCurrentButton(lua_State* state)
{
    if (CPInterface* screen = ToScreen(state))
        screen->DeselectCurrentButton();
    return 0;
}

int IMenuRight(lua_State*)
{
    // Arguments are ignored; the call goes to a static of CPInterface, not to any particular
    // screen.
    CPInterface::OnMenuRight();
    return 0;
}

int IMenuLeft(lua_State*)
{
    CPInterface::OnMenuLeft();
    return 0;
}

// Picks into the level's scene through a point of the screen: whether the ray from the level
// camera's eye hits, what it hits, and where it reaches the ground plane z = 0. Without a level
// camera no ray is cast and nothing is hit.
int CrossInterfaceRay(lua_State* state)
{
    const float x = ToFloat(state, 1);
    const float y = ToFloat(state, 2);
    CPLevel* level = CPLevel::GetInstance();
    const CPCamera* chase = level ? level->PeekCamera() : nullptr;
    const CPSmartPointer<CPPerspectiveCamera> camera = chase ? chase->GetPerspectiveCamera() : nullptr;
    bool hit = false;
    CPGameObject* object = nullptr;
    float groundX = 0.0f;
    float groundY = 0.0f;
    // Invalid when there is no level, no level camera or no perspective camera; the results are
    // then false, nil, 0, 0, 0.
    if (camera.IsValid()) {
        const Vec3 eye = camera->m_eye;
        const Vec3 direction = camera->GetScreenRay(x, y);
        SPRayHit ray;
        ray.origin = eye;
        ray.direction = direction;
        ray.distance = kPickLength;
        Vec3 end;
        // level is not null here, since the camera can only be valid when a level was found.
        hit = level->Queries().CrossInterfaceRay(ray, end);
        object = hit ? ray.hitObject.Get() : nullptr;
        // The ray meets z = 0 at t = -eye.z / direction.z. For example, eye (0, 0, 10) and
        // direction (0.5, 0, -1) give t = 10 and ground point (5, 0). This point is computed
        // whether or not the pick hit anything.
        groundX = eye.x - direction.x * eye.z / direction.z;
        groundY = eye.y - direction.y * eye.z / direction.z;
    }
    lua_pushboolean(state, hit);
    if (object)
        PushObject(state, object);
    else
        lua_pushnil(state);
    lua_pushnumber(state, groundX);
    lua_pushnumber(state, groundY);
    lua_pushnumber(state, 0.0);
    // Five results: the hit flag, the object handle or nil, ground x, ground y, and a z that is
    // always 0.
    return 5;
}

// GetWindowPosition and SetCursor bind the ...First bodies here; the second table later replaces
// both. DeactivateInterface reuses the engine's DeactivateObject.
const SPScriptFunction kInterfaceFunctions[] = {
    {"CreateInterface", CreateInterface},
    {"ActivateInterface", ActivateInterface},
    {"SilentActivateInterface", SilentActivateInterface},
    {"UpdateInterface", UpdateInterface},
    {"UpdateInterfaceBuffers", UpdateInterfaceBuffers},
    {"CrossInterfaceRay", CrossInterfaceRay},
    {"SetWindowVisible", SetWindowVisible},
    {"SetWindowPosition", SetWindowPosition},
    {"GetWindowPosition", GetWindowPositionFirst},
    {"SetWindowPositionShop", SetWindowPositionShop},
    {"SetWindowSize", SetWindowSize},
    {"SetCursor", SetCursorFirst},
    {"GetCursor", GetCursor},
    {"SetText", SetText},
    {"SetTextString", SetTextString},
    {"SetEditBoxText", SetEditBoxText},
    {"EditBoxProcessKey", EditBoxProcessKey},
    {"EditBoxTextLength", EditBoxTextLength},
    {"GetEditBoxText", GetEditBoxText},
    {"SetFont", SetFont},
    {"SetFontString", SetFontString},
    {"DeselectCurrentButton", DeselectCurrentButton},
    {"IMenuRight", IMenuRight},
    {"IMenuLeft", IMenuLeft},
    {"DeactivateInterface", EngineFunctions::DeactivateObject},
    {nullptr, nullptr},
};

} // namespace GameApi
