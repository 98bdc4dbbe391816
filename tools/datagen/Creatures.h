#pragma once
#include <string>
#include <vector>

#include "Platform/Math.h"
#include "LevelGenerator.h"

// The level's creatures and the pieces thrown about when things burst. A creature: a small winged body with the animations the creature behaviour walks
// (idle, the two blows, the fire loop, the two deaths) and its description, whose "param" text
// carries the behaviour's fields.
namespace DataGen {

struct CreatureDesc {
    std::string name;          // <name>.rdf and <name>_<animation>.anm
    float length = 0.6f;       // the body along x, the way the creature faces
    float width = 0.3f;        // across (y)
    float height = 0.25f;      // up (z)
    float span = 1.2f;         // wing tip to wing tip
    float flight = 1.5f;       // how high the body is drawn above the creature's feet
    float mass = 2.0f;         // the body's mass: the physics box the shots' rays and blasts reach
    std::string texture;       // a picture of Data/Textures
    std::string param;         // the behaviour's fields, ";"-separated
};

// The creature's description and one animation file per animation, under Data/Meshes.
void MakeCreature(const CreatureDesc& creature, std::vector<LevelGen::GeneratedFile>& files);

// A piece of debris: a box with a mass (so that it tumbles under the physics), <name>.p3d and
// <name>.rdf under Data/Meshes.
struct PieceDesc {
    std::string name;
    Vec3 size = Vec3(0.3f, 0.3f, 0.3f);
    float mass = 10.0f;
    std::string texture;
    // A glow sprite of this name (none when empty) on the piece's top, of the size and picture.
    std::string glow;
    float glowSize = 1.0f;
    std::string glowTexture;
};
void MakePiece(const PieceDesc& piece, std::vector<LevelGen::GeneratedFile>& files);

// Frames of each animation and the frame at which a blow strikes.
constexpr int kCreatureFrames = 4;
constexpr int kCreatureBlowFrame = 2;

}  // namespace DataGen
