#pragma once
#include <cstdint>

#include "Core/PSmartPointer.h"
#include "Core/StepPlacement.h"
#include "Platform/Math.h"
#include "Platform/Physics.h"

class CPGameObject;

// The terrain under the car as the physics step leaves it: the world's triangles and vertices,
// and the car's list of nearby triangle indices. Indices out of range are skipped.
struct SPShadowTerrain {
    const PhysTriangle* triangles = nullptr;
    int32_t triangleCount = 0;
    const Vec4* vertices = nullptr;
    int32_t vertexCount = 0;
    const int32_t* list = nullptr;
    int32_t listCount = 0;
};

// Rebuilds the blob shadow's mesh as a copy of the terrain triangles under the car's footprint,
// lifted slightly off the ground, the shadow texture spanning the footprint: under the car as its
// placement stands over the world's last two steps, so that a picture between two steps shows the
// shadow under the car as it shows the car. Left unchanged when the footprint has no frame.
void BuildShadowQuad(const CPSmartPointer<CPGameObject>& shadow, const SPStepPlacement<Mat4>& car,
                     const SPShadowTerrain& terrain);

// Makes the frame (origin, edges a and b in the ground plane) cover the corner. False when it
// stays degenerate.
bool FitShadowFrame(Vec2* origin, Vec2* edgeA, Vec2* edgeB, const Vec2* corner);

// Replaces the shadow object's mesh; left unchanged when the frame cannot be inverted.
void BuildShadowMesh(const CPSmartPointer<CPGameObject>& shadow, Vec2 origin, const Vec2* corner, Vec2 edgeA,
                     Vec2 edgeB, const SPShadowTerrain& terrain);
