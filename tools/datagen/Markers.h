#pragma once
#include <string>
#include <vector>

#include "Formats/MeshWriter.h"
#include "LevelGenerator.h"
#include "Platform/Math.h"

// Glowing markers: the weapons' glows (the EMP blast, the bonuses) and the pick-ups and zones the
// races place on the track, which the game tells apart by the names of their nodes.
namespace DataGen {

// The description's section of the glow sprite `name`: drawn with the explosions' glow effect, on
// their layer, with the picture.
void GlowSection(RdfWriter& rdf, const std::string& name, const std::string& texture);

// A glow alone: a model without a mesh (its root is named "empty") holding one camera-facing
// sprite, named `sprite`, of the size, `height` above the model's origin.
struct GlowDesc {
    std::string file;  // <name>.rdf
    std::string sprite;
    float size = 1.0f;
    float height = 0.0f;
    std::string texture;
};
void MakeGlow(const GlowDesc& glow, std::vector<LevelGen::GeneratedFile>& files);

// A crystal floating over the road with a glow in its heart: one p3d mesh node, named `node` (the
// model's root), an eight-faced crystal of the half sizes, and a glow sprite named `glow`.
struct MarkerDesc {
    std::string file;  // <name>.rdf; the mesh is <name>.msh
    std::string node;
    Vec3 half = Vec3(1.0f, 1.0f, 1.0f);
    std::string texture;
    std::string glow;
    float glowSize = 1.0f;
    std::string glowTexture;
};
void MakeMarker(const MarkerDesc& marker, std::vector<LevelGen::GeneratedFile>& files);

// A windmill: a tower of the height and a rotor of four sails, each `sail` long, turning about
// the hub at the tower's top in the plane across x (it faces a road along x). The sails are the
// node "sails", whose looping "idle" part animation (windmill.pan in Data\Animations) turns it
// once in `turn` seconds while the model is active.
struct WindmillDesc {
    std::string file;  // <name>.rdf; the mesh is <name>.msh, the animation <name>.pan
    float height = 8.0f;
    float sail = 4.0f;
    float turn = 4.0f;
    std::string texture;
};
void MakeWindmill(const WindmillDesc& mill, std::vector<LevelGen::GeneratedFile>& files);

}  // namespace DataGen
