#include "Creatures.h"

#include <cmath>
#include <sstream>

#include "Formats/MeshWriter.h"
#include "Markers.h"

namespace DataGen {

namespace {

// A tenth of a second a frame (the frame duration counts 1/2400 s).
constexpr float kFrameDuration = 240.0f;
constexpr float kPi = 3.14159265f;

// How the body stands in one frame: where it is, how far it leans, where the wing tips are.
struct Pose {
    Vec3 offset;
    float pitch = 0.0f;  // nose down, radians
    float wingLift = 0.0f;
};

// A box of the given half sizes at `at`, pitched about y, appended to the frame.
void AddBox(SPMeshFrame& frame, const Vec3& half, const Vec3& at, float pitch)
{
    const SPMeshNode box = BoxNode("part", half.x, half.y, half.z);
    const auto base = static_cast<uint16_t>(frame.vertices.size());
    const float c = std::cos(pitch), s = std::sin(pitch);
    for (SPVertex v : box.vertices) {
        const float x = v.x * c + v.z * s, z = -v.x * s + v.z * c;
        const float nx = v.nx * c + v.nz * s, nz = -v.nx * s + v.nz * c;
        v.x = x + at.x;
        v.y += at.y;
        v.z = z + at.z;
        v.nx = nx;
        v.nz = nz;
        frame.vertices.push_back(v);
    }
    for (uint16_t i : box.indices)
        frame.indices.push_back(static_cast<uint16_t>(base + i));
}

SPMeshFrame Frame(const CreatureDesc& c, const Pose& pose)
{
    SPMeshFrame frame;
    const Vec3 centre = Vec3(0.0f, 0.0f, c.flight) + pose.offset;
    AddBox(frame, Vec3(c.length / 2, c.width / 2, c.height / 2), centre, pose.pitch);
    // The head, ahead of the body.
    AddBox(frame, Vec3(c.height / 2, c.width / 3, c.height / 2), centre + Vec3(c.length / 2 + c.height / 2, 0.0f, c.height / 4),
           pose.pitch);
    // The wings, one each side, their tips raised or lowered.
    const float wing = (c.span - c.width) / 2;
    for (float side : {-1.0f, 1.0f})
        AddBox(frame, Vec3(c.length / 3, wing / 2, 0.02f),
               centre + Vec3(0.0f, side * (c.width + wing) / 2, pose.wingLift), pose.pitch);
    return frame;
}

std::string Animation(const CreatureDesc& c, const std::vector<Pose>& poses)
{
    SPMeshNode root;
    root.name = c.name;
    root.animation.rawDuration = kFrameDuration;
    for (const Pose& pose : poses)
        root.animation.frames.push_back(Frame(c, pose));
    root.vertices = root.animation.frames[0].vertices;
    root.indices = root.animation.frames[0].indices;
    // One box around body, head and wings where it flies: its physics body and the collision box
    // that shots' rays test. Sizes: a along x, b up, c across; it stands on its bottom face.
    SPMeshGeometry box;
    box.a = c.length + c.height;
    box.b = 2.0f * c.height;
    box.c = c.span;
    box.position = Vec3(c.height / 2, 0.0f, c.flight - box.b / 2);
    box.mass = c.mass;
    root.body = box;
    root.geometries.push_back(box);
    return ToText(MeshWriter::AnimatedFile(root));
}

// The wings beat once over the animation's frames.
std::vector<Pose> Flap(float beat)
{
    std::vector<Pose> poses(kCreatureFrames);
    for (int i = 0; i < kCreatureFrames; ++i)
        poses[static_cast<size_t>(i)].wingLift = beat * std::sin(2.0f * kPi * static_cast<float>(i) / kCreatureFrames);
    return poses;
}

}  // namespace

void MakeCreature(const CreatureDesc& c, std::vector<LevelGen::GeneratedFile>& files)
{
    const float beat = c.span / 4;
    std::vector<std::pair<std::string, std::vector<Pose>>> animations;
    animations.emplace_back("idle", Flap(beat));
    // The blows: the body dives forward and down, furthest on the striking frame.
    for (const char* name : {"melee1", "melee2"}) {
        std::vector<Pose> poses = Flap(beat);
        const float reach = name[5] == '1' ? c.length : c.length * 0.7f;
        poses[kCreatureBlowFrame].offset = Vec3(reach, 0.0f, -c.flight / 3);
        poses[kCreatureBlowFrame].pitch = 0.5f;
        poses[kCreatureBlowFrame - 1].offset = Vec3(reach / 2, 0.0f, -c.flight / 6);
        animations.emplace_back(name, poses);
    }
    // The fire loop: rear up, hold with the beak forward, settle back.
    std::vector<Pose> in = Flap(beat), loop = Flap(beat), out = Flap(beat);
    for (int i = 0; i < kCreatureFrames; ++i) {
        const float t = static_cast<float>(i + 1) / kCreatureFrames;
        in[static_cast<size_t>(i)].pitch = -0.4f * t;
        loop[static_cast<size_t>(i)].pitch = -0.4f;
        out[static_cast<size_t>(i)].pitch = -0.4f * (1.0f - t);
    }
    animations.emplace_back("fire_in", in);
    animations.emplace_back("fire", loop);
    animations.emplace_back("fire_out", out);
    // The deaths: the body drops to the ground, tumbling forward or back.
    for (const char* name : {"death1", "death2"}) {
        std::vector<Pose> poses(kCreatureFrames);
        const float turn = name[5] == '1' ? 1.0f : -1.0f;
        for (int i = 0; i < kCreatureFrames; ++i) {
            const float t = static_cast<float>(i + 1) / kCreatureFrames;
            poses[static_cast<size_t>(i)].offset = Vec3(0.0f, 0.0f, (c.height / 2 - c.flight) * t);
            poses[static_cast<size_t>(i)].pitch = turn * kPi / 2 * t;
            poses[static_cast<size_t>(i)].wingLift = -beat * t;
        }
        animations.emplace_back(name, poses);
    }

    std::string anims = "anim";
    for (const auto& [name, poses] : animations) {
        const std::string file = c.name + "_" + name + ".anm";
        files.push_back({"Data/Meshes/" + file, Animation(c, poses)});
        anims += "; " + name + ", " + file;
    }
    files.push_back({"Data/Meshes/" + c.name + ".rdf", RdfWriter(anims)
                                                           .Section(c.name)
                                                           .Key("effectfile", "simple.fx")
                                                           .Key("texturefile1", c.texture)
                                                           .Key("param", c.param)
                                                           .Text()});
}

void MakePiece(const PieceDesc& piece, std::vector<LevelGen::GeneratedFile>& files)
{
    SPMeshNode node = BoxNode(piece.name, piece.size.x / 2, piece.size.y / 2, piece.size.z / 2);
    // The physics box: width (x), height (z), length (y), standing on its base at the bottom face.
    node.body.a = piece.size.x;
    node.body.b = piece.size.z;
    node.body.c = piece.size.y;
    node.body.mass = piece.mass;
    node.body.position = Vec3(0.0f, 0.0f, -piece.size.z / 2);
    node.geometries.push_back(node.body);
    files.push_back({"Data/Meshes/" + piece.name + ".p3d", ToText(MeshWriter::MeshFile(EPMeshFormat::P3d, {node}))});
    RdfWriter rdf(piece.name + ".p3d");
    if (!piece.glow.empty()) {
        std::ostringstream sprite;
        sprite << piece.glow << ", 0, 0, " << piece.size.z / 2 << ", " << piece.glowSize << ", " << piece.name
               << ", , , , ";
        rdf.Key("sprite", sprite.str());
    }
    rdf.Section(piece.name).Key("effectfile", "simple.fx").Key("texturefile1", piece.texture);
    if (!piece.glow.empty())
        GlowSection(rdf, piece.glow, piece.glowTexture);
    files.push_back({"Data/Meshes/" + piece.name + ".rdf", rdf.Text()});
}

}  // namespace DataGen
