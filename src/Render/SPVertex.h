#pragma once
#include "Platform/Gfx.h"

// The one vertex every mesh, batch and debug line uses: position, normal, diffuse, specular and
// two texture-coordinate pairs, 48 bytes, as the mesh files store it.
using SPVertex = Platform::GfxSceneVertex;
static_assert(sizeof(SPVertex) == 48);
