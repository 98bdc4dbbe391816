#include "Render/RenderFixture.h"

#include <memory>

#include "Core/PGameObject.h"
#include "Render/PRenderObject.h"

namespace {

std::unique_ptr<CPRenderObject> MeshWithOwnBuffers(CPGameObject& owner, CPRender& render)
{
    std::vector<SPVertex> vertices(3);
    vertices[1].x = 1.0f;
    vertices[2].y = 1.0f;
    const std::vector<uint16_t> indices = {0, 1, 2};
    auto mesh = std::make_unique<CPRenderObject>(&owner);
    mesh->SetGeometry(vertices, indices);
    mesh->SetFlag(true);
    mesh->SetBufferName("crate.msh+box");
    mesh->SetMeshBuffers(render.GetMeshBuffers("crate.msh+box", vertices.data(), indices.data(), 3, 3));
    return mesh;
}

} // namespace

// Two nodes share a mesh's buffers by name; moving the vertices of one after loading must not
// leave it drawing the shared, untransformed copy, nor move the other.
TEST_F(RenderFixture, TransformedMeshGetsItsOwnBuffersAndTheOtherKeepsTheShared)
{
    ASSERT_TRUE(StartRender());
    CPGameObject a("a"), b("b");
    auto moved = MeshWithOwnBuffers(a, *render);
    auto kept = MeshWithOwnBuffers(b, *render);
    ASSERT_EQ(moved->GetMeshBuffers(), kept->GetMeshBuffers());

    moved->Transform(MatTranslation(5.0f, 0.0f, 0.0f));
    ASSERT_NE(moved->GetMeshBuffers(), nullptr);
    EXPECT_NE(moved->GetMeshBuffers(), kept->GetMeshBuffers());
    EXPECT_FLOAT_EQ(moved->GetMeshBuffers()->vertices[1].x, 6.0f);
    EXPECT_FLOAT_EQ(kept->GetMeshBuffers()->vertices[1].x, 1.0f);

    // The same placement of the same mesh shares the transformed buffers again.
    kept->Transform(MatTranslation(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(moved->GetMeshBuffers(), kept->GetMeshBuffers());
}
