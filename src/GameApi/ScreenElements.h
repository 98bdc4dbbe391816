#pragma once
#include <string>

#include "Script/PLuaScript.h"

class CPInterface;

// What the screen functions and the heads-up display share in reaching a screen's elements.
namespace GameApi {

// The screen a handle argument names, or null (a line on stderr for a handle that is no live
// screen; nil passes silently).
CPInterface* ToScreen(lua_State* state, int index = 1);

// Lays text out in a text element of the screen, in the given font or else the element's own;
// nothing without the screen or the element.
void LayOutText(const CPInterface* screen, const std::string& element, const std::string* font,
                const std::string& text);

} // namespace GameApi
