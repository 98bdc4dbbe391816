/*
 * Loads descriptions and meshes written into a temporary data folder through CPRenderObjectLoader
 * over a started renderer, and checks the renderables it builds. These cover mesh objects with
 * their vertex colour, material layer and per-node buffers, buffers shared between loads of one
 * file, and sprite and light records. The fixture copies the sample fallback effects and texture
 * into the folder, starts the renderer and only then makes the material manager. TearDown frees
 * the loaded tree before the materials and the renderer go away.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Formats/MeshWriter.h"
#include "Render/PLight.h"
#include "Render/PRenderObject.h"
#include "Render/PRenderObjectLoader.h"
#include "Render/PSprite.h"
#include "RenderFixture.h"

namespace {

// Reads a file under the source tree's data folder whole and in binary; a file that does not open
// gives an empty string.
std::string SampleFile(const std::string& relative)
{
    std::ifstream in(std::string(DM_SOURCE_DIR "/data/") + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A square of side size in the z = 0 plane, drawn as two triangles over the 0-2 diagonal; vertex 2
// is (size, size, 0), which the buffer checks read.
SPMeshNode Quad(const std::string& name, float size)
{
    SPMeshNode node;
    node.name = name;
    node.vertices = {MeshVertex(0, 0, 0), MeshVertex(size, 0, 0), MeshVertex(size, size, 0), MeshVertex(0, size, 0)};
    node.indices = {0, 1, 2, 0, 2, 3};
    return node;
}

// The loader over a started recording renderer and the material caches, in a temporary folder
// holding the sample data's fallback effect and texture.
class LoaderRenderTest : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        // The fallback effects and texture are copied in before the renderer starts.
        for (const char* f : {"Data/Effects/simple.fx", "Data/Effects/error.fx", "Data/Textures/error.tga"})
            folder.Write(f, SampleFile(f));
        ASSERT_TRUE(StartRender());
        materials = std::make_unique<CPMaterialManager>();
    }
    void TearDown() override
    {
        // The smart pointer is cleared before deletion, and the tree is freed before the materials
        // and the renderer are torn down.
        if (root.IsValid()) {
            CPGameObject* tree = root.Get();
            root = nullptr;
            DeleteObjectTree(tree);
        }
        materials.reset();
        RenderFixture::TearDown();
    }
    void Write(const std::string& name, const std::string& bytes) { folder.Write("Data/Meshes/" + name, bytes); }

    std::unique_ptr<CPMaterialManager> materials;
    CPRenderObjectLoader loader;
    CPSmartPointer<CPGameObject> root;
};

CPRenderObject* Mesh(const CPSmartPointer<CPGameObject>& node)
{
    return dynamic_cast<CPRenderObject*>(node->GetVisual().Get());
}

}  // namespace

TEST_F(LoaderRenderTest, MeshNodesGetGeometryMaterialAndBuffersOfTheirOwn)
{
    SPMeshNode hollow;
    hollow.name = "hollow";
    // Four nodes: panels of side 1 and 5 sharing one name, a hollow node with no vertices, and
    // water of side 2. The description names the mesh Two.msh although the file is two.msh.
    Write("two.msh", ToText(MeshWriter::MeshFile(
                         EPMeshFormat::Old, {Quad("panel", 1), Quad("panel", 5), hollow, Quad("water", 2)})));
    Write("two.rdf", RdfWriter("Two.msh")
                         .Section("panel")
                         .Key("type", "3")
                         .Key("effectfile", "simple.fx")
                         .Section("water")
                         .Key("vertexeffect", "movingtex 0.1,0.2; nosuch 1")
                         .Text());
    // Set before the load; each vertex of the loaded mesh takes it as its diffuse colour.
    loader.m_vertexColour = 0xff102030u;
    root = loader.LoadRenderObject("two.rdf", 20);
    ASSERT_TRUE(root.IsValid());
    const auto& nodes = root->GetChildren();
    ASSERT_EQ(nodes.size(), 4u);

    CPRenderObject* first = Mesh(nodes[0]);
    CPRenderObject* second = Mesh(nodes[1]);
    ASSERT_TRUE(first && second);
    for (const SPVertex& v : first->GetVertices())
        EXPECT_EQ(v.diffuse, 0xff102030u);
    ASSERT_TRUE(first->GetMaterial().IsValid());
    // Layer base 20 plus the panel section's type 3 gives 23.
    EXPECT_EQ(first->GetMaterial()->GetLayer(), 23);
    // Two nodes of one name keep their own geometry in their own buffers.
    EXPECT_TRUE(first->GetFlag());
    EXPECT_TRUE(second->GetFlag());
    // The buffer name is the mesh file name followed by the node name, in lower case.
    EXPECT_EQ(first->GetBufferName(), "two.mshpanel");
    EXPECT_NE(first->GetMeshBuffers(), second->GetMeshBuffers());
    // Vertex 2 of each quad has x equal to its side, 1 and 5, so each buffer holds its own node's
    // geometry.
    EXPECT_FLOAT_EQ(first->GetMeshBuffers()->vertices[2].x, 1.0f);
    EXPECT_FLOAT_EQ(second->GetMeshBuffers()->vertices[2].x, 5.0f);

    // Nothing to draw: no buffers.
    EXPECT_FALSE(Mesh(nodes[2])->GetFlag());
    EXPECT_EQ(Mesh(nodes[2])->GetMeshBuffers(), nullptr);

    // A vertex effect keeps the node in the batch and moving.
    CPRenderObject* water = Mesh(nodes[3]);
    EXPECT_FALSE(water->GetFlag());
    // Of the two vertex effects named, only one becomes a modifier.
    EXPECT_TRUE(water->GetModifierSwitch());
    EXPECT_EQ(water->GetModifiers().size(), 1u);
    // The vertex effect also makes water non-static, while the plain panel stays static.
    EXPECT_FALSE(nodes[3]->IsStatic());
    EXPECT_TRUE(nodes[0]->IsStatic());
}

TEST_F(LoaderRenderTest, LoadingAgainSharesTheBuffersOfTheSameFile)
{
    Write("one.p3d", ToText(MeshWriter::MeshFile(EPMeshFormat::P3d, {Quad("hull", 1)})));
    Write("one.rdf", RdfWriter("one.p3d").Text());
    root = loader.LoadRenderObject("one.rdf", 20);
    // A second load of the same description builds a new tree that points at the same mesh
    // buffers.
    CPSmartPointer<CPGameObject> again = loader.LoadRenderObject("one.rdf", 20);
    ASSERT_TRUE(root.IsValid() && again.IsValid());
    EXPECT_NE(root.Get(), again.Get());
    EXPECT_EQ(Mesh(root)->GetMeshBuffers(), Mesh(again)->GetMeshBuffers());
    // The second tree is freed here; TearDown frees only root.
    CPGameObject* tree = again.Get();
    again = nullptr;
    DeleteObjectTree(tree);
}

TEST_F(LoaderRenderTest, SpritesAndLightsGetTheirRenderables)
{
    Write("lamp.p3d", ToText(MeshWriter::MeshFile(EPMeshFormat::P3d, {Quad("post", 1)})));
    // Two sprites and a light, each naming post as its parent; the glow section gives the glow
    // sprite type 1.
    Write("lamp.rdf", RdfWriter("lamp.p3d")
                          .Key("sprite", "glow, 0, 2, 0, 0.5, post, 0, 0, 1, 0.5")
                          .Key("sprite", "halo, 0, 2, 0, 0.5, post, 0, 0, 1,")
                          .Key("light", "bulb, post, 12345, 0, 2, 0, 1, 0.5, 0.25, 0.1, 30")
                          .Section("glow")
                          .Key("type", "1")
                          .Text());
    root = loader.LoadRenderObject("lamp.rdf", 20);
    ASSERT_TRUE(root.IsValid());

    auto* glow = dynamic_cast<CPSprite*>(root->FindObject("glow")->GetVisual().Get());
    ASSERT_NE(glow, nullptr);
    // The fifth field, 0.5, is the half size.
    EXPECT_FLOAT_EQ(glow->GetHalfSize(), 0.5f);
    EXPECT_EQ(glow->GetOwner(), root->FindObject("glow").Get());
    ASSERT_TRUE(glow->GetMaterial().IsValid());
    // Layer base 20 plus type 1 gives 21.
    EXPECT_EQ(glow->GetMaterial()->GetLayer(), 21);

    auto* light = dynamic_cast<CPLight*>(root->FindObject("bulb")->GetVisual().Get());
    ASSERT_NE(light, nullptr);
    const Platform::GfxLight& record = light->Record();
    EXPECT_EQ(record.type, Platform::GfxLightType::Point);
    // The last five fields, 1, 0.5, 0.25, 0.1 and 30, become the colour with alpha 0, the linear
    // attenuation and the range.
    EXPECT_EQ(record.diffuse, (Platform::GfxColor{1.0f, 0.5f, 0.25f, 0.0f}));
    EXPECT_EQ(record.ambient, record.specular);
    EXPECT_FLOAT_EQ(record.range, 30.0f);
    EXPECT_FLOAT_EQ(record.attenuation0, 0.0f);
    EXPECT_FLOAT_EQ(record.attenuation1, 0.1f);
    EXPECT_FLOAT_EQ(record.attenuation2, 0.0f);
}
