#pragma once
#include <string>
#include <utility>
#include <vector>

#include "LevelDescription.h"
#include "Render/PMeshFile.h"
#include "Track.h"

namespace LevelGen {

// Appends triangles to a mesh node. Triangles are wound so that (b - a) x (c - a) points out of
// the surface, which is the side the renderer draws.
class MeshBuilder {
public:
    explicit MeshBuilder(SPMeshNode& node) : m_node(node) {}

    uint16_t Vertex(const Vec3& position, const Vec3& normal, float u, float v);
    void Triangle(uint16_t a, uint16_t b, uint16_t c);
    // A flat quad a-b-c-d with its own four vertices and the normal of its first triangle.
    void Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const float uv[8]);
    // The faces of a box, by the way each faces: bits of Box's `faces`.
    static constexpr unsigned kPlusX = 1, kMinusX = 2, kPlusY = 4, kMinusY = 8, kPlusZ = 16, kMinusZ = 32, kAllFaces = 63;
    // An axis-aligned box; each face's texture spans `texelUnit` world units (0: the whole face).
    // `faces` leaves out the faces no one should see from outside: seen from their back, the box
    // is open there.
    void Box(const Vec3& centre, const Vec3& half, float texelUnit, unsigned faces = kAllFaces);
    // A flat-shaded closed polyhedron from triangles of positions (any winding: each is turned to
    // face away from `inside`); texture coordinates are planar, `uvScale` per world unit.
    void Solid(const std::vector<Vec3>& triangles, const Vec3& inside, float uvScale);

    size_t VertexCount() const { return m_node.vertices.size(); }

private:
    SPMeshNode& m_node;
};

// How the road's cross-section and the ground lie, from the description.
struct RoadShape {
    double width = 12.0;
    double shoulder = 3.0;
    double height = 0.0;
    double ground = -0.6;
    double margin = 30.0;
    WallsDesc walls;              // none: the road's shoulders slope down to the ground
    std::vector<RampDesc> ramps;  // checked to lie on the road, apart from each other and the hills
    std::vector<HillDesc> hills;
};

// How far the hills and ramps lift the road above its height at a distance along the centre line.
double RoadLift(const RoadShape& shape, double distance);
// Distances along the road, sorted, at which its surface is sampled: every straightStep (turnStep
// on turns and hills) and every ramp's foot, top and end.
std::vector<double> RoadSamples(const Track& track, const RoadShape& shape, double straightStep, double turnStep);

// The visible road: the surface and its two shoulders down to the ground, one node "road"; with
// walls, the surface and the flat verges out to the walls.
SPMeshNode RoadMesh(const Track& track, const RoadShape& shape);
// The walls along both sides of the corridor and across its two ends, one node "walls"; empty
// without walls.
SPMeshNode WallsMesh(const Track& track, const RoadShape& shape);
// How far the walls reach beside the centre line, their outer feet included (the road's edge
// and its shoulder without walls).
double CorridorReach(const RoadShape& shape);
// The picture the walls of a kind are painted with.
std::string WallPicture(WallKind kind);
// What the cars drive on: the same surface, shoulders or verges and walls and, under and around
// them, the flat ground out to the margin, one node.
SPMeshNode RoadCollisionMesh(const Track& track, const RoadShape& shape);
// The ground the level draws, already in the shape the level gives it (one quad at the terrain height).
SPMeshNode LandMesh(float extent, float height);

// A tunnel along local +x, `length` long, centred on its origin at the road's height: two walls
// on the shoulders (along the corridor's walls, where it has them) and a roof, as boxes of the physics body too (an animated body: negative mass).
SPMeshNode TunnelMesh(double length, const RoadShape& shape, double height);

// A model of the catalogue: its mesh file's nodes, how high its origin sits above the ground it
// stands on, the texture its description names, and whether it is read in the p3d format.
struct Model {
    std::string name;
    std::vector<SPMeshNode> nodes;
    bool p3d = false;
    float restHeight = 0.0f;
    std::string texture;
    // Further keys of its description (a pole's wire key points and colour), in order.
    std::vector<std::pair<std::string, std::string>> keys;
};
// The models the descriptions may name, by name; false when there is none of that name.
bool CatalogueModel(const std::string& name, Model& out);
std::vector<std::string> CatalogueNames();

}  // namespace LevelGen
