#include "Markers.h"

#include <sstream>

#include "Formats/MeshWriter.h"
#include "Models.h"

namespace DataGen {

namespace {

// Glows are drawn with the explosions' glow effect, on their layer (134 with the shots' layer
// base of 20).
constexpr const char* kGlowType = "114";

std::string Number(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

void GlowSection(RdfWriter& rdf, const std::string& name, const std::string& texture)
{
    rdf.Section(name).Key("effectfile", "particle_light.fx").Key("texturefile1", texture).Key("type", kGlowType);
}

void MakeGlow(const GlowDesc& glow, std::vector<LevelGen::GeneratedFile>& files)
{
    RdfWriter rdf("empty");
    rdf.Line("// Made by the data generator.");
    // Name, place, size and no parent: the sprite hangs from the root.
    rdf.Key("sprite", glow.sprite + ", 0, 0, " + Number(glow.height) + ", " + Number(glow.size) + ", , , , , ");
    GlowSection(rdf, glow.sprite, glow.texture);
    files.push_back({"Data/Meshes/" + glow.file, rdf.Text()});
}

void MakeMarker(const MarkerDesc& marker, std::vector<LevelGen::GeneratedFile>& files)
{
    SPMeshNode node;
    node.name = marker.node;
    const Vec3& h = marker.half;
    const Vec3 e[6] = {{h.x, 0, 0}, {-h.x, 0, 0}, {0, h.y, 0}, {0, -h.y, 0}, {0, 0, h.z}, {0, 0, -h.z}};
    std::vector<Vec3> faces;
    for (int x : {0, 1})
        for (int y : {2, 3})
            for (int z : {4, 5})
                faces.insert(faces.end(), {e[x], e[y], e[z]});
    LevelGen::MeshBuilder(node).Solid(faces, Vec3(0.0f, 0.0f, 0.0f), 1.0f);
    const std::string base = marker.file.substr(0, marker.file.size() - 4);
    // The p3d format, whose nodes take the box of their vertices: the game tests a car against a
    // pick-up's box, which a node of the older format leaves empty. Its body has no mass and the
    // races never activate it: nothing collides with a marker.
    files.push_back({"Data/Meshes/" + base + ".p3d", ToText(MeshWriter::MeshFile(EPMeshFormat::P3d, {node}))});
    RdfWriter rdf(base + ".p3d");
    rdf.Line("// Made by the data generator.");
    rdf.Key("sprite", marker.glow + ", 0, 0, 0, " + Number(marker.glowSize) + ", " + marker.node + ", , , , ");
    rdf.Section(marker.node).Key("effectfile", "simple.fx").Key("texturefile1", marker.texture).Key("shadow", "0");
    GlowSection(rdf, marker.glow, marker.glowTexture);
    files.push_back({"Data/Meshes/" + marker.file, rdf.Text()});
}

void MakeWindmill(const WindmillDesc& mill, std::vector<LevelGen::GeneratedFile>& files)
{
    const std::string base = mill.file.substr(0, mill.file.size() - 4);
    SPMeshNode tower;
    tower.name = "tower";
    LevelGen::MeshBuilder(tower).Box(Vec3(0.0f, 0.0f, mill.height / 2), Vec3(0.7f, 0.7f, mill.height / 2), 1.0f);
    // The sails in model space about the hub, a little in front of the tower.
    const Vec3 hub(-0.9f, 0.0f, mill.height - 0.6f);
    SPMeshNode sails;
    sails.name = "sails";
    LevelGen::MeshBuilder builder(sails);
    builder.Box(hub, Vec3(0.2f, 0.3f, 0.3f), 1.0f);
    const float half = mill.sail / 2;
    builder.Box(hub + Vec3(0.0f, 0.0f, half + 0.3f), Vec3(0.05f, 0.35f, half), 1.0f);
    builder.Box(hub - Vec3(0.0f, 0.0f, half + 0.3f), Vec3(0.05f, 0.35f, half), 1.0f);
    builder.Box(hub + Vec3(0.0f, half + 0.3f, 0.0f), Vec3(0.05f, half, 0.35f), 1.0f);
    builder.Box(hub - Vec3(0.0f, half + 0.3f, 0.0f), Vec3(0.05f, half, 0.35f), 1.0f);
    tower.children.push_back(sails);
    files.push_back({"Data/Meshes/" + base + ".msh", ToText(MeshWriter::MeshFile(EPMeshFormat::Old, {tower}))});

    // A key every twelfth of a turn (the keys blend element by element, so they stay close), and
    // one past the full turn: a loop starts again when it reaches the last but one.
    constexpr int kSteps = 12;
    SPPartAnimationRecord turn;
    turn.name = "sails";
    for (int i = 0; i <= kSteps + 1; ++i) {
        const float angle = 2.0f * kPi * static_cast<float>(i) / kSteps;
        turn.keys.push_back(MatMultiply(MatMultiply(MatTranslation(-hub.x, -hub.y, -hub.z), MatRotationX(angle)),
                                        MatTranslation(hub.x, hub.y, hub.z)));
        turn.durations.push_back(mill.turn / kSteps);
    }
    files.push_back({"Data/Animations/" + base + ".pan", ToText(MeshWriter::PartAnimationFile({turn}))});
    files.push_back({"Data/Meshes/" + mill.file, RdfWriter(base + ".msh")
                                                     .Line("// Made by the data generator.")
                                                     .Section("tower")
                                                     .Key("effectfile", "simple.fx")
                                                     .Key("texturefile1", mill.texture)
                                                     .Section("sails")
                                                     .Key("effectfile", "simple.fx")
                                                     .Key("texturefile1", mill.texture)
                                                     .Key("animation", "idle, " + base + ".pan")
                                                     .Text()});
}

}  // namespace DataGen
