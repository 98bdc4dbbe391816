#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Formats/ImageWriter.h"
#include "RenderFixture.h"
#include "Render/PEffect.h"
#include "Render/PMaterialManager.h"
#include "Render/PTexture.h"

using namespace Platform;

namespace {

// Reads the whole file as raw bytes from the source tree's data folder. A file that does not open
// gives an empty string, because the failed stream yields an empty iterator range.
std::string SampleFile(const std::string& relative)
{
    std::ifstream in(std::string(DM_SOURCE_DIR "/data/") + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The four-texture-style effect the tests share. It has two shared parameters, textures tex0, tex1
// and tex3 with tex2 skipped, a float named time, and one pass. That pass sets the Lighting, fog,
// stage-1 colour op and FogEnd states that BeginAppliesPassStatesAndEndRestoresThem reads back.
const char* const kTwoTextures = R"(
shared float4 g_vLight = {0, 0, 1, 0};
shared float4x4 g_mViewInv;
texture tex0;
texture tex1;
texture tex3;
float time;
technique T
{
    pass P0
    {
        Lighting = false;
        FogEnable = false;
        Texture[0] = <tex0>;
        Texture[1] = <tex1>;
        ColorOp[1] = Add;
        FogEnd = 25.0;
    }
}
)";

// The sample data's fallbacks in a temporary folder, with the caches and a started renderer.
class MaterialFixture : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        for (const char* f : {"Data/Effects/simple.fx", "Data/Effects/error.fx", "Data/Textures/error.tga"})
            folder.Write(f, SampleFile(f));
        folder.Write("Data/Effects/two.fx", kTwoTextures);
        ASSERT_TRUE(StartRender());
        materials = std::make_unique<CPMaterialManager>();
    }
    // The material manager is released before the base fixture tears the renderer down, the
    // reverse of the order SetUp built them in.
    void TearDown() override
    {
        materials.reset();
        RenderFixture::TearDown();
    }
    CPEffectManager& Effects() { return *CPEffectManager::GetInstance(); }
    CPTextureManager& Textures() { return *CPTextureManager::GetInstance(); }

    std::unique_ptr<CPMaterialManager> materials;
};

// The text after the file name is part of the cache key. "two.fx", "two.fx,shared" and
// "two.fx,bright" are three objects, and only a repeat of the exact string returns the same one.
TEST_F(MaterialFixture, EffectCacheKeysOnTheWholeSpecification)
{
    CPSmartPointer<CPEffect> plain = Effects().GetEffect("two.fx");
    CPSmartPointer<CPEffect> shared = Effects().GetEffect("two.fx,shared");
    CPSmartPointer<CPEffect> other = Effects().GetEffect("two.fx,bright");
    EXPECT_EQ(Effects().GetEffect("two.fx").Get(), plain.Get());
    EXPECT_NE(plain.Get(), shared.Get());
    EXPECT_NE(plain.Get(), other.Get());
    EXPECT_FALSE(plain->IsShared());
    EXPECT_TRUE(shared->IsShared());
    EXPECT_EQ(Effects().GetSharedEffect(), shared.Get());
    // g_vLight is declared before g_mViewInv in kTwoTextures, yet the expected list has g_mViewInv
    // first.
    EXPECT_EQ(Effects().GetSharedHandles(), (std::vector<std::string>{"g_mViewInv", "g_vLight"}));
    // Pool values are one across shared effects; the unshared effect keeps its own.
    CPSmartPointer<CPEffect> second = Effects().GetEffect("two.fx,shared,again");
    // A second shared effect does not replace the first as the one GetSharedEffect reports.
    EXPECT_EQ(Effects().GetSharedEffect(), shared.Get());
    ASSERT_TRUE(shared->SetVector("g_vLight", Vec4(1, 2, 3, 4)));
    EXPECT_FLOAT_EQ((*second->GetValue("g_vLight"))[1], 2.0f);
    // The unshared effect still holds its declared default {0, 0, 1, 0}, whose element 1 is 0.
    EXPECT_FLOAT_EQ((*plain->GetValue("g_vLight"))[1], 0.0f);
    // tex0, tex1 and tex3: the numbering stops at the first gap.
    EXPECT_EQ(plain->GetTextureHandles(),
              (std::vector<CPEffect::Handle>{plain->GetParameterByName("tex0"), plain->GetParameterByName("tex1")}));
    // Set by the float named time in kTwoTextures.
    EXPECT_TRUE(plain->HasTimeParameter());
}

TEST_F(MaterialFixture, MissingEffectsFallBackUnderTheirOwnNames)
{
    // Said once on stderr, the log off as it is here.
    testing::internal::CaptureStderr();
    CPSmartPointer<CPEffect> missing = Effects().GetEffect("nothere.fx");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Dravenmoor: Data/Effects/nothere.fx does not load: not found; simple.fx stands in\n");
    EXPECT_TRUE(missing->IsValid());
    EXPECT_EQ(missing->GetName(), "nothere.fx");
    EXPECT_EQ(missing->GetDesc().techniques[0].name, "Simple");
    EXPECT_EQ(Effects().GetEffect("nothere.fx").Get(), missing.Get());

    // A file that exists but does not build stays under its name, with its error, and draws
    // with the stand-in: its flat colour in place of what the file would draw.
    folder.Write("Data/Effects/broken.fx", "technique { pass { Lighting = ; } }");
    testing::internal::CaptureStderr();
    CPSmartPointer<CPEffect> broken = Effects().GetEffect("broken.fx");
    // For a file that exists but fails to build, the stderr line is the effect's own error text
    // after the program prefix.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Dravenmoor: " + broken->GetError() + "\n");
    EXPECT_FALSE(broken->IsValid());
    EXPECT_EQ(broken->GetName(), "broken.fx");
    EXPECT_EQ(Effects().GetEffect("broken.fx").Get(), broken.Get());
    GfxDevice* d = render->GetDevice();
    ASSERT_EQ(broken->Begin(), 1);
    ASSERT_TRUE(broken->BeginPass(0));
    EXPECT_EQ(d->GetRenderState(GfxRenderState::TextureFactor), 0xFFFF00FFu);
    EXPECT_EQ(d->GetStageState(0, GfxStageState::ColorArg1), kArgFactor);
    broken->EndPass();
    broken->End();
    EXPECT_EQ(d->GetRenderState(GfxRenderState::TextureFactor), 0xFFFFFFFFu) << "put back";

    // With a broken replacement the error effect takes over, one object per request.
    folder.Write("Data/Effects/simple.fx", "technique {");
    // simple.fx was overwritten just before, so effects asked for from now on get the Error
    // technique. Each name gets its own object, and the materials built on them differ too.
    CPSmartPointer<CPEffect> a = Effects().GetEffect("a.fx");
    CPSmartPointer<CPEffect> b = Effects().GetEffect("b.fx");
    EXPECT_EQ(a->GetDesc().techniques[0].name, "Error");
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_NE(materials->GetMaterial(1, "a.fx", {}).Get(), materials->GetMaterial(1, "b.fx", {}).Get());
}

// The stand-in is "error.fx" as the game's folder holds it: when that cannot be used either, an
// effect that cannot be used draws nothing, and a missing one is said once, not per effect.
TEST_F(MaterialFixture, AStandInThatCannotBeUsedLeavesBrokenEffectsDrawingNothing)
{
    folder.Write("Data/Effects/error.fx", "technique { pass { Lighting = ; } }");
    folder.Write("Data/Effects/broken.fx", "technique {");
    folder.Write("Data/Effects/worse.fx", "pass");
    testing::internal::CaptureStderr();
    for (const char* file : {"broken.fx", "worse.fx"}) {
        CPSmartPointer<CPEffect> effect = Effects().GetEffect(file);
        EXPECT_EQ(effect->GetStandIn(), nullptr) << file;
        EXPECT_EQ(effect->Begin(), 0) << file;
        EXPECT_FALSE(effect->BeginPass(0)) << file;
        effect->End();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    // Three lines in all for two broken effects, one of them naming error.fx.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
    EXPECT_NE(said.find("effect error.fx: "), std::string::npos) << said;
}

// An effect the program holds is found by its name before any file: a file of that name does not
// replace it, and its own pictures stay bound whatever texture block its material brings.
TEST_F(MaterialFixture, BuiltInEffectsStandBeforeFilesAndKeepTheirPictures)
{
    // A file named "own" exists and would not build. Finding the built-in effect under that name
    // shows built-ins are looked up before files.
    folder.Write("Data/Effects/own", "technique {");
    Image picture;
    picture.format = GfxFormat::A8R8G8B8;
    // A 2 by 2 A8R8G8B8 level takes 2 * 2 * 4 = 16 bytes, the size of the vector pushed below. Its
    // width of 2 is what separates it from error.tga, which is 16 wide.
    picture.width = picture.height = 2;
    picture.levelCount = 1;
    picture.levels.push_back({2, 2, std::vector<uint8_t>(16, 0xFF)});
    std::vector<Image> pictures;
    pictures.push_back(picture);
    CPSmartPointer<CPEffect> own = Effects().AddBuiltInEffect("own", kTwoTextures, std::move(pictures));
    EXPECT_TRUE(own->IsUsable());
    EXPECT_EQ(Effects().GetEffect("own").Get(), own.Get());
    // A second add under a name already held returns the first object and ignores the new text.
    EXPECT_EQ(Effects().AddBuiltInEffect("own", "technique {").Get(), own.Get()) << "made once";
    CPSmartPointer<CPMaterial> material = materials->GetMaterial(201, "own", {"error.tga"});
    EXPECT_EQ(material->GetEffect(), own.Get());

    GfxDevice* d = render->GetDevice();
    // The material's block holds error.tga, yet after BeginPass texture 0 is still the built-in
    // picture.
    own->SetTextures(material->GetTextureBlock());
    ASSERT_EQ(own->Begin(), 1);
    own->BeginPass(0);
    ASSERT_NE(d->GetTexture(0), nullptr);
    EXPECT_EQ(d->GetTexture(0)->GetWidth(), 2) << "its picture, not error.tga";
    own->End();
}

// Records the whole device state before Begin so it can be compared with the state after End.
TEST_F(MaterialFixture, BeginAppliesPassStatesAndEndRestoresThem)
{
    GfxDevice* d = render->GetDevice();
    CPSmartPointer<CPEffect> effect = Effects().GetEffect("two.fx");
    // missing.tga falls back, so t and the block's first entry share one device texture, which
    // BeginPass binds to stage 0.
    CPSmartPointer<CPTexture> t = Textures().GetTexture("missing.tga");
    CPSmartPointer<CPTextureBlock> block = Textures().GetTextureBlock({"missing.tga"});
    effect->SetTextures(block.Get());
    const GfxStateBlock before = d->GetStates();
    ASSERT_EQ(effect->Begin(), 1);
    effect->BeginPass(0);
    EXPECT_EQ(d->GetRenderState(GfxRenderState::Lighting), 0u);
    // The FogEnd render state holds the float's bit pattern, not a rounded integer.
    EXPECT_EQ(d->GetRenderState(GfxRenderState::FogEnd), GfxFloatBits(25.0f));
    EXPECT_EQ(d->GetStageState(1, GfxStageState::ColorOp), kOpAdd);
    EXPECT_EQ(d->GetTexture(0), t->GetDeviceTexture());
    effect->EndPass();
    effect->End();
    const GfxStateBlock& after = d->GetStates();
    EXPECT_EQ(after.render, before.render);
    EXPECT_EQ(after.stage, before.stage);
    EXPECT_EQ(d->GetTexture(0), nullptr);
}

// The effect exposes two texture handles, tex0 and tex1, so the number bound is the smaller of
// that and the block's size. One name binds one texture and three names bind two.
TEST_F(MaterialFixture, SetTexturesBindsAsFarAsBothGo)
{
    CPSmartPointer<CPEffect> effect = Effects().GetEffect("two.fx");
    folder.Write("Data/Textures/b.tga", SampleFile("Data/Textures/load.tga"));
    struct Case {
        std::vector<std::string> textures;
        int bound;
    };
    const Case cases[] = {{{"error.tga"}, 1}, {{"error.tga", "b.tga", "error.tga"}, 2}};
    for (const Case& c : cases) {
        CPSmartPointer<CPTextureBlock> block = Textures().GetTextureBlock(c.textures);
        // Clearing tex1 on each pass of the loop stops the second case's binding from carrying
        // over into the first case's check.
        ASSERT_TRUE(effect->SetTexture("tex1", nullptr));
        effect->SetTextures(block.Get());
        effect->Begin();
        effect->BeginPass(0);
        GfxDevice* d = render->GetDevice();
        EXPECT_EQ(d->GetTexture(0), block->GetTexture(0)->GetDeviceTexture());
        EXPECT_EQ(d->GetTexture(1), c.bound == 2 ? block->GetTexture(1)->GetDeviceTexture() : nullptr);
        effect->End();
    }
}

TEST_F(MaterialFixture, TextureCacheFallbacksOptionsAndBlocks)
{
    folder.Write("Data/Textures/sub/a.tga", SampleFile("Data/Textures/load.tga"));
    // Config::texlod applies to mipmapped textures. "nomip" gets lod 0 and a single level.
    Config::texlod = 2;
    // Backslash and slash spellings both load the same file.
    CPSmartPointer<CPTexture> a = Textures().GetTexture("sub\\a.tga");
    CPSmartPointer<CPTexture> slash = Textures().GetTexture("sub/a.tga");
    CPSmartPointer<CPTexture> nomip = Textures().GetTexture("sub\\a.tga,nomip");
    ASSERT_NE(a->GetDeviceTexture(), nullptr);
    ASSERT_NE(slash->GetDeviceTexture(), nullptr);
    EXPECT_EQ(a->GetWidth(), 64);
    EXPECT_NE(a.Get(), nomip.Get());
    EXPECT_EQ(a->GetDeviceTexture()->GetLod(), 2);
    EXPECT_EQ(nomip->GetDeviceTexture()->GetLod(), 0);
    EXPECT_EQ(nomip->GetDeviceTexture()->GetLevelCount(), 1);

    CPSmartPointer<CPTexture> missing = Textures().GetTexture("gone.tga");
    // A missing texture is served by error.tga (16 wide) and cached under the name asked for, so a
    // repeat request returns the same object.
    EXPECT_EQ(missing->GetName(), "error.tga");
    EXPECT_EQ(missing->GetWidth(), 16);
    EXPECT_EQ(Textures().GetTexture("gone.tga").Get(), missing.Get());
    // A picture asked for as a cube map cannot be one: it falls back too.
    EXPECT_EQ(Textures().GetTexture("sub\\a.tga,cube")->GetName(), "error.tga");
    EXPECT_EQ(Textures().GetTexture("video")->GetDeviceTexture(), nullptr);

    // Blocks are cached by their ordered name list. Swapping the two names gives a different
    // block, and the empty list is cached as one block.
    CPSmartPointer<CPTextureBlock> ab = Textures().GetTextureBlock({"sub\\a.tga", "gone.tga"});
    EXPECT_EQ(Textures().GetTextureBlock({"sub\\a.tga", "gone.tga"}).Get(), ab.Get());
    EXPECT_NE(Textures().GetTextureBlock({"gone.tga", "sub\\a.tga"}).Get(), ab.Get());
    EXPECT_EQ(Textures().GetTextureBlock({}).Get(), Textures().GetTextureBlock({}).Get());
}

// The texture cache takes the picture kinds the game was written to read; a picture it refuses
// falls back to error.tga and the refusal says what is wrong with the file.
TEST_F(MaterialFixture, TextureCacheReadsEveryKindAndSaysWhyItRefusesOne)
{
    ImageBytes::BmpHeader topDown;
    topDown.width = 127;
    topDown.height = -64;
    // A negative height marks a top-down BMP. Rows of 127 pixels at 3 bytes are 381 bytes, padded
    // to the next multiple of 4, 384 = 128 * 3, hence 128 * 3 * 64 bytes of pixels.
    folder.Write("Data/Textures/topdown.bmp", ImageBytes::Bmp(topDown, std::string(128 * 3 * 64, '\x40')));
    ImageBytes::BmpHeader runs;
    runs.width = runs.height = 2;
    runs.bits = 8;
    // An 8-bit BMP with compression 1 is run-length encoded. cut.bmp reuses this header with only
    // the first 2 of the 8 data bytes, which gives the "cut short" refusal checked below.
    runs.compression = 1;
    runs.palette = {0xFF0000};
    folder.Write("Data/Textures/runs.bmp", ImageBytes::Bmp(runs, std::string("\2\0\0\0\2\0\0\1", 8)));
    ImageBytes::DdsHeader dxt4;
    dxt4.fourCc = ImageBytes::FourCc("DXT4");
    // Sixteen bytes is one 4 by 4 DXT4 block.
    folder.Write("Data/Textures/dxt4.dds", ImageBytes::Dds(dxt4, std::string(16, '\0')));
    folder.Write("Data/Textures/cut.bmp", ImageBytes::Bmp(runs, std::string("\2\0", 2)));
    for (const char* name : {"topdown.bmp", "runs.bmp", "dxt4.dds"}) {
        CPSmartPointer<CPTexture> texture = Textures().GetTexture(name);
        EXPECT_EQ(texture->GetName(), name);
        EXPECT_NE(texture->GetDeviceTexture(), nullptr) << name;
    }
    EXPECT_EQ(Textures().GetTexture("topdown.bmp")->GetHeight(), 64);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Textures().GetTexture("cut.bmp")->GetName(), "error.tga");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Dravenmoor: Data/Textures/cut.bmp does not load: BMP: run-length data is cut short; "
                    "error.tga stands in\n");
}

TEST_F(MaterialFixture, MaterialsPerLayerEffectAndTextureBlock)
{
    // Materials are keyed on layer, effect name and ordered texture list. Layer 11 gets its own
    // material but shares the effect and texture block of layer 10.
    CPSmartPointer<CPMaterial> m = materials->GetMaterial(10, "two.fx", {"error.tga", "x.tga"});
    EXPECT_EQ(materials->GetMaterial(10, "two.fx", {"error.tga", "x.tga"}).Get(), m.Get());
    CPSmartPointer<CPMaterial> layer = materials->GetMaterial(11, "two.fx", {"error.tga", "x.tga"});
    EXPECT_NE(layer.Get(), m.Get());
    EXPECT_EQ(layer->GetEffect(), m->GetEffect());
    EXPECT_EQ(layer->GetTextureBlock(), m->GetTextureBlock());
    EXPECT_NE(materials->GetMaterial(10, "two.fx", {"x.tga", "error.tga"}).Get(), m.Get());
    EXPECT_EQ(m->GetClassName(), "CPMaterial - two.fx");

    auto* bucket = reinterpret_cast<CPIVBlock*>(0x10);
    // Only a non-zero count registers the material. Each later add appends one entry, so three
    // adds give three, and ClearObjectLists empties them.
    m->AddObject(bucket, 0, false);  // empty: ignored
    EXPECT_FALSE(m->IsRegistered());
    for (int i = 0; i < 3; ++i)
        m->AddObject(bucket, 4, false);
    EXPECT_TRUE(m->IsRegistered());
    EXPECT_EQ(m->GetObjects().size(), 3u);
    materials->ClearObjectLists();
    EXPECT_TRUE(m->GetObjects().empty());
}

// A zeroed vertex with the given texture coordinates. Its top diffuse byte, 0x80, differs from
// both 0x00 and 0xFF, so the fade checks can tell a changed vertex from a copied one.
SPVertex Corner(float u, float v)
{
    SPVertex s{};
    s.u = u;
    s.v = v;
    s.diffuse = 0x80FFFFFF;
    return s;
}

TEST(TextureModifier, RefusesUnknownNamesCountsAndNonNumbers)
{
    struct Case {
        const char* name;
        std::vector<std::string> parameters;
        bool made;
    };
    // Names match without regard to case ("ANIM"). anim needs three counts, and a zero first count
    // is refused, as is "1e3" even though it is a valid float. spin is not a known name.
    const Case cases[] = {
        {"ANIM", {"4", "2", "8"}, true},    {"anim", {"4", "2"}, false},   {"anim", {"1e3", "2", "8"}, false},
        {"anim", {"0", "2", "8"}, false},   {"flick", {"1", "0", "255"}, true}, {"movingtex", {"0.5", "-1"}, true},
        {"fade", {"255"}, true},            {"environment", {"2"}, true},  {"spin", {"1"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CreateTextureModifier(c.name, c.parameters) != nullptr, c.made) << c.name;
}

// Each Apply adds g_DeltaTime to the modifier's clock. At 8 frames a second: 0.1 s is frame 0.8,
// so cell 0 at (0, 0). 0.95 s is frame 7.6, so cell 7, column 7 % 4 = 3 and row 1, giving (0.75,
// 0.5). 1.01 s is frame 8.08, which wraps to cell 0.
TEST(TextureModifier, AnimShowsEachAtlasCellInTurn)
{
    auto anim = CreateTextureModifier("anim", {"4", "2", "8"});
    const SPVertex src = Corner(0.0f, 0.0f);
    SPVertex out;
    const float saved = g_DeltaTime;
    struct Step {
        float dt;
        float u, v;
    };
    // 8 frames a second over 4 x 2 cells: frame 0 until 1/8 s, frame 7 just before 1 s, then 0.
    const Step steps[] = {{0.1f, 0.0f, 0.0f}, {0.85f, 0.75f, 0.5f}, {0.06f, 0.0f, 0.0f}};
    for (const Step& s : steps) {
        g_DeltaTime = s.dt;
        anim->Apply(&out, &src, 1);
        EXPECT_FLOAT_EQ(out.u, s.u);
        EXPECT_FLOAT_EQ(out.v, s.v);
    }
    // The clock already holds 1.01 s, so this step tests a huge addition on top of an existing
    // time.
    g_DeltaTime = 1e30f;  // a huge time neither loops long nor leaves the atlas
    anim->Apply(&out, &src, 1);
    EXPECT_GE(out.u, 0.0f);
    EXPECT_LE(out.u, 1.0f);
    g_DeltaTime = saved;
}

TEST(TextureModifier, FadeAndMovingTexStayInRange)
{
    auto fade = CreateTextureModifier("fade", {"255"});
    SPVertex out{};
    const SPVertex src = Corner(0.25f, 0.5f);
    // Two Update calls of 1 s each fade the alpha to 0, so with no further time the result is the
    // source colour with alpha 0x00. Restart brings it back to 0xFF.
    fade->Update(1.0f);
    fade->Update(1.0f);
    fade->Apply(&out, &src, 0);
    EXPECT_EQ(out.diffuse, 0x0u) << "untouched when count is 0";  // out stays as initialised below
    const float saved = g_DeltaTime;
    g_DeltaTime = 0.0f;
    fade->Apply(&out, &src, 1);
    EXPECT_EQ(out.diffuse, 0x00FFFFFFu);
    fade->Restart();
    fade->Apply(&out, &src, 1);
    EXPECT_EQ(out.diffuse, 0xFFFFFFFFu);

    // Zero, fractional, negative and very large speeds, each run over tiny, middling and huge
    // steps, must all keep the offset from the source coordinates within 0 to 1 on both axes.
    for (const char* speed : {"0", "0.3", "-7.25", "1000000"}) {
        auto moving = CreateTextureModifier("movingtex", {speed, speed});
        for (float dt : {0.016f, 3.5f, 1e9f}) {
            g_DeltaTime = dt;
            moving->Apply(&out, &src, 1);
            EXPECT_GE(out.u - src.u, 0.0f) << speed;
            EXPECT_LE(out.u - src.u, 1.0f) << speed;
            EXPECT_GE(out.v - src.v, 0.0f) << speed;
            EXPECT_LE(out.v - src.v, 1.0f) << speed;
        }
    }
    g_DeltaTime = saved;
}

} // namespace
