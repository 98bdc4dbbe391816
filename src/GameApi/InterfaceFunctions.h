#pragma once
#include "Script/PLuaScript.h"

// The script functions for interface screens, by the name scripts call them.
// GetWindowPosition and SetCursor are the second game table's; the first table's versions
// (GetWindowPositionFirst, SetCursorFirst) are shadowed by them and never reached by scripts.
namespace GameApi {

int CreateInterface(lua_State* state);
int ActivateInterface(lua_State* state);
int SilentActivateInterface(lua_State* state);
int UpdateInterface(lua_State* state);
int UpdateInterfaceBuffers(lua_State* state);
int CrossInterfaceRay(lua_State* state);
int SetWindowVisible(lua_State* state);
int SetWindowPosition(lua_State* state);
int GetWindowPosition(lua_State* state);
int GetWindowPositionFirst(lua_State* state);
int SetWindowPositionShop(lua_State* state);
int SetWindowSize(lua_State* state);
int SetCursor(lua_State* state);
int SetCursorFirst(lua_State* state);
int GetCursor(lua_State* state);
int SetText(lua_State* state);
int SetTextString(lua_State* state);
int SetEditBoxText(lua_State* state);
int EditBoxProcessKey(lua_State* state);
int EditBoxTextLength(lua_State* state);
int GetEditBoxText(lua_State* state);
int SetFont(lua_State* state);
int SetFontString(lua_State* state);
int DeselectCurrentButton(lua_State* state);
int IMenuRight(lua_State* state);
int IMenuLeft(lua_State* state);

// This file's entries of the game's first table, ended by a null record.
extern const SPScriptFunction kInterfaceFunctions[];

} // namespace GameApi
