#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "Fixtures/SampleCarGuns.h"
#include "Fixtures/TempDir.h"
#include "Formats/MeshWriter.h"
#include "Render/PMeshFile.h"
#include "Render/PRenderObjectLoader.h"

// The sample data's meshes are made by the fixture writers. The test checks that the committed
// files are exactly what the writers give; run it with DM_WRITE_SAMPLE_MESHES=1 to rewrite them.
namespace {

SPMeshNode Placed(SPMeshNode node, const Vec3& position)
{
    node.position = position;
    return node;
}

SPMeshGeometry BoxGeometry(float a, float b, float c, float mass)
{
    SPMeshGeometry g;
    g.a = a;
    g.b = b;
    g.c = c;
    g.mass = mass;
    return g;
}

// A drivable box car, z up and facing -y: the body with a cabin, the four wheels the car's rays
// hang from (w0 and w1 in front), the shop's guns on the roof with their muzzle flares, and the
// two rear lights; one physics box (width, height, length) for the body, one ray-test box for the
// cabin.
std::vector<uint8_t> Car()
{
    SPMeshNode body = BoxNode("body", 1.0f, 2.0f, 0.4f);
    body.body = BoxGeometry(2.0f, 0.8f, 4.0f, 300.0f);
    body.geometries.push_back(BoxGeometry(2.0f, 0.8f, 4.0f, 300.0f));
    // The cabin's box (no mass: the body's box alone is simulated) is what a ray over the body
    // meets: a creature's blow, struck 1.5 above the road, hits the car there.
    SPMeshNode cabin = Placed(BoxNode("cabin", 0.8f, 0.9f, 0.45f), {0.0f, 0.3f, 0.8f});
    SPMeshGeometry cabinBox = BoxGeometry(1.6f, 0.9f, 1.8f, 0.0f);
    cabinBox.position = Vec3(0.0f, 0.0f, -0.45f);
    cabin.geometries.push_back(cabinBox);
    body.children.push_back(cabin);
    const float x = 1.05f, y = 1.3f;
    int i = 0;
    for (const Vec3& at : {Vec3(-x, -y, -0.3f), Vec3(x, -y, -0.3f), Vec3(-x, y, -0.3f), Vec3(x, y, -0.3f)})
        body.children.push_back(Placed(BoxNode("w" + std::to_string(i++), 0.15f, 0.4f, 0.4f), at));
    // The shop's guns on one post above the cabin (a shot fired backwards clears the car's own
    // cabin box), each with its four muzzle flares at its muzzle; only the mounted one is shown.
    for (const SPSampleGun& kind : SampleCarGuns()) {
        SPMeshNode gun = Placed(BoxNode(kind.name, kind.width, kind.length, kind.width), {0.0f, -0.2f, 1.5f});
        for (const std::string& name : SampleGunFlares(kind))
            gun.children.push_back(Placed(BoxNode(name, 0.08f, 0.08f, 0.08f), {0.0f, -kind.length - 0.1f, 0.0f}));
        // A barrel standing out of the gun's front, which spins about the gun's length.
        if (kind.spinningBarrel)
            gun.children.push_back(
                Placed(BoxNode("stvol", 0.05f, 0.2f, 0.05f), {0.0f, -kind.length - 0.05f, 0.0f}));
        body.children.push_back(gun);
    }
    body.children.push_back(Placed(BoxNode("lflarerear", 0.15f, 0.05f, 0.1f), {-0.7f, 2.0f, 0.1f}));
    body.children.push_back(Placed(BoxNode("rflarerear", 0.15f, 0.05f, 0.1f), {0.7f, 2.0f, 0.1f}));
    return MeshWriter::MeshFile(EPMeshFormat::P3d, {body});
}

std::vector<uint8_t> Ground()
{
    return MeshWriter::MeshFile(EPMeshFormat::Old, {GridNode("ground", 16, 100.0f)});
}

// A crate with a collision box, in the older format.
std::vector<uint8_t> Prop()
{
    SPMeshNode crate = BoxNode("crate", 0.5f, 0.5f, 0.5f);
    crate.boxes.push_back({{0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}});
    return MeshWriter::MeshFile(EPMeshFormat::Old, {crate});
}

// What stands in for an object whose description is missing.
std::vector<uint8_t> Wrong()
{
    return MeshWriter::MeshFile(EPMeshFormat::Old, {BoxNode("wrong", 0.5f, 0.5f, 0.5f)});
}

std::string CarDescription()
{
    const auto material = [](const char* texture) {
        return "effectfile = simple.fx\ntexturefile1 = " + std::string(texture) + "\n";
    };
    RdfWriter car("car.p3d");
    car.Key("description", "jeep.xml").Line("// The sample box car.");
    // The body is lit per pixel by the level's sun through the shared effect values.
    // The body also carries the car's script, which the vehicle takes over with the model.
    car.Section("body").Line("effectfile = lit.fx,shared\ntexturefile1 = paint.tga\nscript = jeep");
    car.Section("cabin").Line("effectfile = lit.fx,shared\ntexturefile1 = paint.tga\n");
    WriteSampleGunSections(car, "paint.tga");
    for (const char* node : {"lflarerear", "rflarerear"})
        car.Section(node).Line(material("paint.tga"));
    for (const char* wheel : {"w0", "w1", "w2", "w3"})
        car.Section(wheel).Line(material("tyre.tga"));
    return car.Text();
}

std::map<std::string, std::string> Samples()
{
    const auto material = [](const char* texture) {
        return "effectfile = simple.fx\ntexturefile1 = " + std::string(texture) + "\n";
    };
    return {
        {"car.p3d", ToText(Car())},
        {"ground.msh", ToText(Ground())},
        {"prop.msh", ToText(Prop())},
        {"wrong.msh", ToText(Wrong())},
        {"car.rdf", CarDescription()},
        {"ground.rdf", RdfWriter("ground.msh").Section("ground").Line(material("grass.tga") + "shadow = 0").Text()},
        {"prop.rdf", RdfWriter("prop.msh").Section("crate").Line(material("crate.tga")).Text()},
        {"wrong.rdf", RdfWriter("wrong.msh").Section("wrong").Line(material("error.tga")).Text()},
    };
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(MeshSampleData, CommittedMeshesMatchTheWriters)
{
    const std::string folder = DM_SOURCE_DIR "/data/Data/Meshes/";
    const bool write = std::getenv("DM_WRITE_SAMPLE_MESHES") != nullptr;
    for (const auto& [name, bytes] : Samples()) {
        if (write)
            std::ofstream(folder + name, std::ios::binary) << bytes;
        EXPECT_EQ(ReadFile(folder + name), bytes) << name << " differs; rerun with DM_WRITE_SAMPLE_MESHES=1";
    }
}

TEST(MeshSampleData, SampleMeshesRead)
{
    for (const auto& [name, bytes] : Samples()) {
        if (name.find(".rdf") != std::string::npos)
            continue;
        SPMeshFile file;
        std::string error;
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        EXPECT_TRUE(ReadMeshFile(data, bytes.size(), MeshFormatOfName(name), 0xffffffffu, file, error))
            << name << ": " << error;
    }
}

TEST(MeshSampleData, SampleObjectsLoad)
{
    TempDataFolder folder;
    for (const auto& [name, bytes] : Samples())
        folder.Write("Data/Meshes/" + name, bytes);
    CPRenderObjectLoader loader;
    const std::map<std::string, std::pair<std::string, size_t>> expected = {
        {"car.rdf", {"body", static_cast<size_t>(7 + SampleCarGuns().size())}}, {"ground.rdf", {"ground", 0}}, {"prop.rdf", {"crate", 0}},
        {"missing.rdf", {"wrong", 0}}};
    for (const auto& [rdf, shape] : expected) {
        CPSmartPointer<CPGameObject> root = loader.LoadRenderObject(rdf, 20);
        ASSERT_TRUE(root.IsValid()) << rdf;
        EXPECT_EQ(root->GetName(), shape.first);
        EXPECT_EQ(root->GetChildren().size(), shape.second);
        CPGameObject* tree = root.Get();
        root = nullptr;
        DeleteObjectTree(tree);
    }
}
