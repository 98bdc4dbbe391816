/*
 * Tests the particle manager against the sample data tables on a renderer whose device records its
 * calls. It checks that each named sample type loads with a material, that live particles reach
 * the frame's render block and draw in one indexed call, and that every sample type draws with
 * alpha blending on and depth writes off. The fixture copies the sample effects, textures and four
 * tables into the temporary folder. It then starts the renderer, a material manager and the
 * particles manager, in that order. Teardown releases them in reverse and puts the frame time
 * back.
 */
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../Render/RenderFixture.h"
#include "Core/FrameGlobals.h"
#include "Particles/PParticleRenderObject.h"
#include "Particles/PParticleSystem.h"
#include "Particles/PParticlesManager.h"
#include "Render/PMaterialManager.h"
#include "Render/PRenderBlock.h"

using namespace Platform;

namespace {

// Reads a file under the source tree's data folder as raw bytes. A file that cannot be opened
// gives an empty string, which the folder then writes as an empty file.
std::string SampleFile(const std::string& relative)
{
    std::ifstream in(std::string(DM_SOURCE_DIR "/data/") + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample particle tables on a renderer with the recording device.
class ParticleRender : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        // Tests here set the frame time, so it is saved here and restored in TearDown.
        m_savedDelta = g_DeltaTime;
        // Each file keeps its relative path, so the managers open the copies in the temporary
        // folder.
        for (const char* f : {"Data/Effects/simple.fx", "Data/Effects/particle.fx", "Data/Effects/light_nofog.fx",
                              "Data/Effects/error.fx", "Data/Textures/error.tga",
                              "Data/Textures/particle.tga", "Data/particles.dat", "Data/spots.dat",
                              "Data/particlesystems.dat", "Data/flames.dat"})
            folder.Write(f, SampleFile(f));
        // ASSERT inside SetUp only ends SetUp; gtest then skips the test body. The material
        // manager is made before the particles manager starts, so the loaded types can get their
        // materials.
        ASSERT_TRUE(StartRender());
        materials = std::make_unique<CPMaterialManager>();
        manager = std::make_unique<CPParticlesManager>();
        ASSERT_TRUE(manager->Start());
    }
    void TearDown() override
    {
        // The render block is cleared first because it may still hold buckets of particle types.
        // The manager goes before the material manager because its types hold materials of that
        // cache.
        render->GetRenderBlock()->Clear();
        manager.reset();
        materials.reset();
        g_DeltaTime = m_savedDelta;
        RenderFixture::TearDown();
    }
    // Keeps only the indexed draw calls. The pointers point into the recorder's records, so they
    // are valid only until the records are cleared.
    std::vector<const GfxRecord*> Draws() const
    {
        std::vector<const GfxRecord*> out;
        for (const GfxRecord& r : recorder->Records()) {
            if (r.call == GfxCall::DrawIndexedPrimitive)
                out.push_back(&r);
        }
        return out;
    }

    std::unique_ptr<CPMaterialManager> materials;
    std::unique_ptr<CPParticlesManager> manager;

private:
    float m_savedDelta = 0.0f;
};

TEST_F(ParticleRender, SampleTablesLoadWithMaterialsOfTheirKind)
{
    for (const char* name : {"iskra3", "pil", "pil2", "pil4", "fire", "smoke", "spot"}) {
        const CPParticleRenderObject* type = manager->FindType(name);
        ASSERT_NE(type, nullptr) << name;
        ASSERT_TRUE(type->GetMaterial().IsValid()) << name;
    }
    // The layer is the type's material kind plus an offset: 22 for particle types, 20 for spots.
    EXPECT_EQ(manager->FindType("iskra3")->GetMaterial()->GetLayer(), 22);
    EXPECT_EQ(manager->FindType("fire")->GetMaterial()->GetLayer(), 23);
    EXPECT_EQ(manager->FindType("spot")->GetMaterial()->GetLayer(), 20);
    // At least one flame line must resolve into an emitter with descriptors.
    EXPECT_GE(manager->GetFlameCount(), 1);
    EXPECT_FALSE(manager->GetFlameSystem(0)->GetDescriptors().empty());
}

TEST_F(ParticleRender, LiveParticlesAreDrawnInTheFrameTheyAreUpdated)
{
    // params[0] is the start size and params[2] the lifetime, the same slots the other fixture's
    // Request fills.
    SPParticleSpawn request;
    request.name = "iskra3";
    request.params[0] = 1.0f;
    request.params[2] = 1.0f;
    manager->AddParticleSystem(request);
    manager->AddParticleSystem(request);
    g_DeltaTime = 0.1f;
    manager->Update();
    // Both particles are of one type, so the frame holds a single bucket.
    ASSERT_EQ(render->GetRenderBlock()->GetFrameBuckets().size(), 1u);
    // Clearing the records here leaves only the calls made by render->Update to count.
    recorder->ClearRecords();
    render->Update();
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    // Two particles drawn as quads give 2 × 4 = 8 vertices and 2 × 2 = 4 triangles, all in one
    // call.
    EXPECT_EQ(draws[0]->args[3], 8u); // vertices
    EXPECT_EQ(draws[0]->args[5], 4u); // triangles
}

// Smoke, dust, sparks and marks are soft round pictures: each is drawn blended over the scene and
// writes no depth, or every puff would be a square that hides what stands behind it.
TEST_F(ParticleRender, EverySampleTypeIsDrawnBlendedWithoutWritingDepth)
{
    std::vector<std::string> names;
    for (const char* table : {"Data/particles.dat", "Data/spots.dat"}) {
        // The type name is the first word of a line. Lines that start with "//" are skipped, and
        // so are blank lines, where reading a word fails.
        std::istringstream lines(SampleFile(table));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string name;
            if (words >> name && name.compare(0, 2, "//") != 0)
                names.push_back(name);
        }
    }
    // A table that failed to copy or read would leave too few names and fail here.
    ASSERT_GE(names.size(), 10u);
    g_DeltaTime = 0.1f;
    for (const std::string& name : names) {
        SPParticleSpawn request;
        request.name = name;
        request.params[0] = 1.0f;
        request.params[2] = 1.0f;
        manager->AddParticleSystem(request);
        // Types added earlier may still be live, so a frame can hold several draws; the checks
        // look only at the last.
        manager->Update();
        recorder->ClearRecords();
        render->Update();
        const auto draws = Draws();
        ASSERT_FALSE(draws.empty()) << name;
        EXPECT_EQ(StateAt(draws.back(), GfxRenderState::AlphaBlendEnable), 1u) << name;
        EXPECT_EQ(StateAt(draws.back(), GfxRenderState::DepthWrite), 0u) << name;
    }
}

} // namespace
