/*
 * Reads a .lvl file's bytes into the level's placements and wire groups, and sorts each placement
 * into a kind by its name. LevelCursor wraps the byte reader so that every short read turns into
 * an error message naming the part being read. ReadLevelParts walks the file in a fixed order:
 * header, lights, object records, reserved integer, wire groups. ReadLevelFile adds the
 * all-or-nothing result, and LoadLevelFile adds the path check and the file access.
 * ClassifyLevelPlacement and LevelBaseName are also used alone by the level loader.
 */
#include "Game/PLevelFile.h"

#include <cstdlib>
#include <cstring>

#include "Core/PByteReader.h"
#include "Core/PFile.h"
#include "Core/PLog.h"
#include "Core/PTokenizer.h"
#include "Core/StringUtil.h"

namespace {

constexpr size_t kHeaderBytes = 16;
constexpr size_t kFirstLightBytes = 52;
constexpr size_t kFurtherLightBytes = 28;

// The shared byte reader, with the level file's error messages.
class LevelCursor {
public:
    LevelCursor(const uint8_t* data, size_t size) : m_bytes(data, size) {}

    size_t Left() const { return m_bytes.Left(); }

    bool Skip(uint64_t n, const char* what, std::string& error)
    {
        // Comparing against Left() while n is still 64-bit means a huge light total cannot be
        // truncated to a small size_t and pass.
        return (n <= Left() && m_bytes.Skip(static_cast<size_t>(n))) || Fail(what, error);
    }

    bool Int(int32_t& value, const char* what, std::string& error)
    {
        return m_bytes.I32(value) || Fail(what, error);
    }

    bool Float(float& value, const char* what, std::string& error)
    {
        return m_bytes.Float(value) || Fail(what, error);
    }

    // A 32-bit length and that many bytes; a NUL among them ends the text early.
    bool String(std::string& value, const char* what, std::string& error)
    {
        int32_t length = 0;
        if (!Int(length, what, error))
            return false;
        if (length < 0) {
            // The position minus 4 points at the start of the length field just read, not at the
            // bytes after it.
            error = std::string("negative length of ") + what + " at byte " + std::to_string(m_bytes.Position() - 4);
            return false;
        }
        // The CText call reads exactly length bytes even when a NUL cuts the text short, so the
        // cursor stays aligned with the next field.
        return m_bytes.CText(static_cast<size_t>(length), value) || Fail(what, error);
    }

private:
    bool Fail(const char* what, std::string& error) const
    {
        error = std::string("file ends inside ") + what + " at byte " + std::to_string(m_bytes.Position()) + " of " +
                std::to_string(m_bytes.Size());
        return false;
    }

    CPByteReader m_bytes;
};

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The second comma-separated field of the full name, as a float; 0 when missing.
float ZoneWidth(const std::string& fullName)
{
    CPTokenizer tokenizer(fullName, ",", true);
    std::string field;
    tokenizer.GetNextToken(field);
    if (!tokenizer.GetNextToken(field))
        return 0.0f;
    return static_cast<float>(std::atof(field.c_str()));
}

void ParseCheckpoint(SPLevelPlacement& p)
{
    // Only called when the base name starts with "chk", so substr(3) never throws; for "chk"
    // alone, rest is empty.
    const std::string rest = p.baseName.substr(3);
    // The longest prefix StrIsInteger accepts is the run of its characters: one pass, not a
    // check of every growing prefix (quadratic in a long name).
    size_t run = 0;
    while (run < rest.size() && StrIsInteger(std::string(1, rest[run])))
        ++run;
    // An empty run gives strtol an empty string, so the number is 0; "chk12_gate" gives rest
    // "12_gate", run 2 and number 12.
    p.checkpointNumber = static_cast<int32_t>(std::strtol(rest.substr(0, run).c_str(), nullptr, 10));
    const size_t modelStart = run + 1;  // the separator is skipped, whatever it is
    // Continuing the example, the model is "gate.rdf"; with nothing after the separator, the model
    // is just ".rdf".
    p.model = (modelStart < rest.size() ? rest.substr(modelStart) : std::string()) + ".rdf";
}

bool ReadPlacement(LevelCursor& cursor, SPLevelPlacement& p, std::string& error)
{
    if (!cursor.String(p.name, "an object name", error))
        return false;
    // The ten floats follow the name in a fixed order: position x, y, z, then rotation x, y, z, w,
    // then scale x, y, z.
    float f[10];
    for (float& value : f)
        if (!cursor.Float(value, "an object record", error))
            return false;
    p.position = {f[0], f[1], f[2]};
    p.rotation = {f[3], f[4], f[5], f[6]};
    p.scale = {f[7], f[8], f[9]};
    // Classified only once name is set, because every rule works from the name.
    ClassifyLevelPlacement(p);
    return true;
}

}  // namespace

Quat SPLevelPlacement::AppliedRotation() const
{
    if (kind == EPLevelObjectKind::PlayerStart)
        return rotation;
    // Negating x, y and z gives the conjugate, which for a unit quaternion is the inverse
    // rotation.
    return {-rotation.x, -rotation.y, -rotation.z, rotation.w};
}

std::string LevelBaseName(const std::string& name)
{
    size_t end = name.size();
    // Only trailing ASCII digits go: "enemy03" gives "enemy", and an all-digit name gives an empty
    // base, which falls through to SceneObject.
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9')
        --end;
    return name.substr(0, end);
}

void ClassifyLevelPlacement(SPLevelPlacement& p)
{
    p.baseName = LevelBaseName(p.name);
    const std::string& base = p.baseName;
    if (base == "player") {
        p.kind = EPLevelObjectKind::PlayerStart;
    } else if (StartsWith(base, "enemy")) {
        p.kind = EPLevelObjectKind::Enemy;
    } else if (StartsWith(base, "bonu")) {
        p.kind = EPLevelObjectKind::Bonus;
        p.model = base + ".rdf";
    } else if (StartsWith(base, "zla")) {
        p.kind = EPLevelObjectKind::DustZone;
        // The width comes from the full name because the base may have lost digits: "zla1,8.5" has
        // width 8.5, and a missing or non-numeric field gives 0.
        p.width = ZoneWidth(p.name);
    } else if (StartsWith(base, "fin")) {
        p.kind = EPLevelObjectKind::FinishZone;
        p.width = ZoneWidth(p.name);
    } else if (StartsWith(base, "chk")) {
        p.kind = EPLevelObjectKind::Checkpoint;
        ParseCheckpoint(p);
    } else if (StartsWith(base, "src")) {
        p.kind = EPLevelObjectKind::SourcePoint;
        p.sourceKey = base.size() > 4 ? base.substr(4) : std::string();
    } else {
        p.kind = EPLevelObjectKind::SceneObject;
        p.model = base + ".rdf";
    }
}

namespace {

bool ReadLevelParts(const uint8_t* data, size_t size, SPLevelFile& out, std::string& error)
{
    LevelCursor cursor(data, size);
    if (!cursor.Skip(kHeaderBytes, "the header", error))
        return false;

    int32_t lights = 0;
    if (!cursor.Int(lights, "the light count", error))
        return false;
    if (lights > 0) {
        // lights is positive here, so lights - 1 cannot go negative, and uint64 keeps the product
        // from overflowing: 3 lights take 52 + 2 * 28 = 108 bytes.
        const uint64_t lightBytes =
            kFirstLightBytes + static_cast<uint64_t>(lights - 1) * kFurtherLightBytes;
        if (!cursor.Skip(lightBytes, "the light records", error))
            return false;
    }

    int32_t objects = 0;
    if (!cursor.Int(objects, "the object count", error))
        return false;
    // Each record takes at least 44 bytes, so a count the file cannot hold is refused up front.
    if (objects > 0 && static_cast<uint64_t>(objects) * 44 > cursor.Left()) {
        error = "object count " + std::to_string(objects) + " exceeds what the file holds";
        return false;
    }
    for (int32_t i = 0; i < objects; ++i) {
        SPLevelPlacement placement;
        if (!ReadPlacement(cursor, placement, error))
            return false;
        out.placements.push_back(std::move(placement));
    }

    // Read only to check that it is there; its value is not used.
    int32_t reserved = 0;
    if (!cursor.Int(reserved, "the reserved value", error))
        return false;
    int32_t groups = 0;
    if (!cursor.Int(groups, "the wire-group count", error))
        return false;
    // Each group needs at least its 4-byte member count, and each member at least its 4-byte
    // length, so these bounds cap the vectors before a single entry is read.
    if (groups > 0 && static_cast<uint64_t>(groups) * 4 > cursor.Left()) {
        error = "wire-group count " + std::to_string(groups) + " exceeds what the file holds";
        return false;
    }
    for (int32_t g = 0; g < groups; ++g) {
        int32_t members = 0;
        if (!cursor.Int(members, "a wire-group member count", error))
            return false;
        if (members > 0 && static_cast<uint64_t>(members) * 4 > cursor.Left()) {
            error = "wire-group member count " + std::to_string(members) + " exceeds what the file holds";
            return false;
        }
        std::vector<std::string> names;
        for (int32_t m = 0; m < members; ++m) {
            std::string name;
            if (!cursor.String(name, "a wire-group member name", error))
                return false;
            names.push_back(std::move(name));
        }
        out.wireGroups.push_back(std::move(names));
    }
    return true;
}

}  // namespace

bool ReadLevelFile(const uint8_t* data, size_t size, SPLevelFile& out, std::string& error)
{
    // A refused file leaves nothing half-read behind.
    SPLevelFile level;
    // out is cleared first and only takes the finished result, so a failure at any point leaves it
    // empty.
    out = SPLevelFile();
    if (!ReadLevelParts(data, size, level, error))
        return false;
    out = std::move(level);
    return true;
}

bool LoadLevelFile(const std::string& levelName, SPLevelFile& out, std::string& error)
{
    out = SPLevelFile();
    // Level names are plain names inside Data\Levels; anything else would open a file elsewhere.
    if (!StrIsNameInsideFolder(levelName)) {
        error = "level name '" + levelName + "' leaves the levels folder";
        return false;
    }
    const std::string path = "Data\\Levels\\" + levelName + ".lvl";
    CPFile file(path, false);
    // A negative Load result means the file could not be read; the reader is not run.
    if (file.Load() < 0) {
        error = ShownPath(path) + ": missing or unreadable";
        return false;
    }
    if (!ReadLevelFile(file.GetData(), file.GetSize(), out, error)) {
        // The path goes before the parser's message, which already names the part and byte offset.
        error = ShownPath(path) + ": " + error;
        return false;
    }
    return true;
}
