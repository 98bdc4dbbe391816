#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Math.h"

// What a placement's name makes of it; the first matching rule wins, in this order.
enum class EPLevelObjectKind {
    PlayerStart,  // base name "player"
    Enemy,        // "enemy...": read and ignored
    Bonus,        // "bonu..."
    DustZone,     // "zla...", width from the full name
    FinishZone,   // "fin...", width from the full name
    Checkpoint,   // "chk<number><separator><model>"
    SourcePoint,  // "src_<key>"
    SceneObject,  // anything else
};

// One placement record with what its name carries.
struct SPLevelPlacement {
    std::string name;      // full name, trailing digits kept (wire groups refer to it)
    std::string baseName;  // trailing digits removed
    EPLevelObjectKind kind = EPLevelObjectKind::SceneObject;
    Vec3 position = {0.0f, 0.0f, 0.0f};
    Quat rotation = {0.0f, 0.0f, 0.0f, 1.0f};  // as stored
    Vec3 scale = {1.0f, 1.0f, 1.0f};
    std::string model;           // bonuses, checkpoints and scene objects: "<model>.rdf"
    float width = 0.0f;          // dust and finish zones
    int32_t checkpointNumber = 0;
    std::string sourceKey;

    // The rotation the level applies: as stored for the player start, the conjugate for the rest.
    Quat AppliedRotation() const;
    // Zones span x from position.x - width / 2 to position.x + width / 2.
    float ZoneMinX() const { return position.x - width * 0.5f; }
    float ZoneMaxX() const { return position.x + width * 0.5f; }
};

// The contents of a .lvl file that the level uses. The header floats, the light records and the
// reserved integer are checked for presence and skipped: the level light does not come from the file.
struct SPLevelFile {
    std::vector<SPLevelPlacement> placements;        // file order, enemies included
    std::vector<std::vector<std::string>> wireGroups;  // member full names, in order
};

// Reads a level file from its bytes. Every count and string length is checked against what is
// left of the data; a file that does not hold what it announces is refused with the reason in error.
bool ReadLevelFile(const uint8_t* data, size_t size, SPLevelFile& out, std::string& error);

// Reads "Data\Levels\<name>.lvl" (loose, else from the pack archives). The name comes from the
// scripts, so one that would leave the Levels folder is refused.
bool LoadLevelFile(const std::string& levelName, SPLevelFile& out, std::string& error);

// The name rules, exposed for the level loader and the tests.
std::string LevelBaseName(const std::string& name);
void ClassifyLevelPlacement(SPLevelPlacement& placement);
