#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Geometry.h"
#include "Platform/Math.h"
#include "Render/SPVertex.h"

// The byte layouts of the mesh files, read into plain records before any game object is made.
// Every count, size, name and index is checked against the bytes: a bad file gives false and a
// message, never a read outside the buffer.

enum class EPMeshFormat {
    Old,  // the older static format (any name not ending in "p3d")
    P3d,  // the static format with placements and physics geometry
};

// A 52-byte geometry record (also the layout of the body and box blocks).
struct SPMeshGeometry {
    static constexpr int32_t kBox = 0;
    static constexpr int32_t kCylinder = 1;

    int32_t shape = kBox;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    Vec3 position;
    Quat rotation = QuatIdentity();
    float diameter = 0.0f;
    float mass = 0.0f;
};

// A 96-byte box record of the older format: only its centre and half-size are used.
struct SPMeshBox {
    Vec3 centre;
    Vec3 halfSize;
};

struct SPMeshFrame {
    std::vector<SPVertex> vertices;
    std::vector<uint16_t> indices;
};

// Vertex animation data: whole frames, played at a fixed rate.
struct SPMeshAnimation {
    float rawDuration = 0.0f;  // frame duration in units of 1/2400 s
    std::vector<SPMeshFrame> frames;
};

// One node with its subtree. Names are lower-cased.
struct SPMeshNode {
    std::string name;
    Vec3 position;                    // p3d and animated placement
    Quat rotation = QuatIdentity();   // as stored (not conjugated)
    SPMeshGeometry body;              // p3d and animated
    SPMeshGeometry box;               // animated only
    std::vector<SPVertex> vertices;   // static formats
    std::vector<uint16_t> indices;
    std::vector<SPMeshBox> boxes;     // older format
    std::vector<SPMeshGeometry> geometries;
    SPMeshAnimation animation;        // animated format
    std::vector<SPMeshNode> children;
};

struct SPMeshLocator {
    std::string name;  // lower-cased
    Mat4 matrix;
};

struct SPMeshFile {
    std::vector<SPMeshNode> nodes;
    bool hasLocators = false;
    std::vector<SPMeshLocator> locators;
};

// A static mesh file (either format). vertexColour replaces every vertex's diffuse colour.
bool ReadMeshFile(const uint8_t* data, size_t size, EPMeshFormat format, uint32_t vertexColour, SPMeshFile& out,
                  std::string& error);
// An animated mesh file: two ignored integers, then one animated node with its subtree.
bool ReadAnimatedMeshFile(const uint8_t* data, size_t size, uint32_t vertexColour, SPMeshNode& root,
                          std::string& error);

// The format a mesh file name selects: p3d when its last three characters are "p3d" in any case.
EPMeshFormat MeshFormatOfName(const std::string& name);

// The axis-aligned box around the positions, started from the fixed extremes the files were
// authored against (so an empty list gives that lopsided box).
CPBoundingBox VertexBounds(const std::vector<SPVertex>& vertices);
// The collision box of a box geometry record: half-size (a/2, c/2, b/2), oriented by the conjugate
// rotation and moved to (px, py, pz + b/2).
CPBoundingBox GeometryBox(const SPMeshGeometry& geometry);
