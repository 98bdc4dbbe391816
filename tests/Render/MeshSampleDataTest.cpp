#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "Fixtures/MeshWriter.h"
#include "Fixtures/GameObjectTrees.h"
#include "Fixtures/TempDir.h"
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

// A box car: the body with a cabin and four wheels, one physics box for the body.
std::vector<uint8_t> Car()
{
    SPMeshNode body = BoxNode("body", 1.0f, 0.4f, 2.0f);
    body.body = BoxGeometry(2.0f, 0.8f, 4.0f, 1200.0f);
    body.geometries.push_back(BoxGeometry(2.0f, 0.8f, 4.0f, 1200.0f));
    body.children.push_back(Placed(BoxNode("cabin", 0.8f, 0.35f, 0.9f), {0.0f, 0.75f, -0.3f}));
    const float x = 1.05f, z = 1.3f;
    int i = 0;
    for (const Vec3& at : {Vec3(-x, -0.3f, z), Vec3(x, -0.3f, z), Vec3(-x, -0.3f, -z), Vec3(x, -0.3f, -z)})
        body.children.push_back(Placed(BoxNode("wheel" + std::to_string(++i), 0.15f, 0.4f, 0.4f), at));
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

std::map<std::string, std::string> Samples()
{
    const auto material = [](const char* texture) {
        return "effectfile = simple.fx\ntexturefile1 = " + std::string(texture) + "\n";
    };
    // The car's paint is lit per pixel by the level's sun through the shared effect values.
    const auto paint = [] { return std::string("effectfile = lit.fx,shared\ntexturefile1 = paint.tga\n"); };
    return {
        {"car.p3d", ToText(Car())},
        {"ground.msh", ToText(Ground())},
        {"prop.msh", ToText(Prop())},
        {"wrong.msh", ToText(Wrong())},
        {"car.rdf", RdfWriter("car.p3d")
                        .Line("// The sample box car.")
                        .Section("body").Line(paint())
                        .Section("cabin").Line(paint())
                        .Section("wheel1").Line(material("tyre.tga")).Section("wheel2").Line(material("tyre.tga"))
                        .Section("wheel3").Line(material("tyre.tga")).Section("wheel4").Line(material("tyre.tga"))
                        .Text()},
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
        {"car.rdf", {"body", 5}}, {"ground.rdf", {"ground", 0}}, {"prop.rdf", {"crate", 0}},
        {"missing.rdf", {"wrong", 0}}};
    for (const auto& [rdf, shape] : expected) {
        CPSmartPointer<CPGameObject> root = loader.LoadRenderObject(rdf, 20);
        ASSERT_TRUE(root.IsValid()) << rdf;
        EXPECT_EQ(root->GetName(), shape.first);
        EXPECT_EQ(root->GetChildren().size(), shape.second);
        CPGameObject* tree = root.Get();
        root = nullptr;
        DeleteTree(tree);
    }
}
