/*
 * Tests how the particles manager reads its four tables (types, spots, emitter descriptors and
 * flames) and how it keeps what is asked of it. Covered are atlas grids and keyframes on type
 * lines, later lines replacing types, material layers at the integer limit, descriptor fields,
 * flame emitters and their clones, a failed start, and the list of live types. Each test writes
 * its own small tables through StartTables, which starts a fresh manager. A type line reads name,
 * texture, effect, atlas columns and rows, two extra values and the material kind, then optional
 * keyframes.
 */
#include "ParticleFixture.h"
#include "Render/PMaterialManager.h"

namespace {

using Tables = ParticleFixture;

TEST_F(Tables, AtlasGridGivesFrameRectanglesRowByRow)
{
    // "plain" has a 1 × 1 grid and "none" has 0 columns; neither counts as an atlas. "grid" is 4
    // columns by 2 rows, with extra value 7 and flag 1.
    ASSERT_TRUE(StartTables("plain a.tga s.fx 1 1 0 0 0\n"
                            "grid a.tga s.fx 4 2 7 1 0\n"
                            "none a.tga s.fx 0 3 0 0 0\n"));
    EXPECT_FALSE(manager->FindType("plain")->HasAtlas());
    EXPECT_FALSE(manager->FindType("none")->HasAtlas());

    const CPParticleRenderObject* grid = manager->FindType("grid");
    ASSERT_TRUE(grid->HasAtlas());
    // 4 × 2 = 8 frames, numbered row by row: frame 5 is column 1, row 1, so it starts at (0.25,
    // 0.5).
    ASSERT_EQ(grid->GetFrameCount(), 8);
    const float u[8] = {0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f, 0.75f};
    const float v[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(grid->GetUStart()[i], u[i]) << i;
        EXPECT_FLOAT_EQ(grid->GetVStart()[i], v[i]) << i;
    }
    EXPECT_FLOAT_EQ(grid->GetUStep(), 0.25f);
    EXPECT_FLOAT_EQ(grid->GetVStep(), 0.5f);
    EXPECT_EQ(grid->GetExtraValue(), 7);
    EXPECT_TRUE(grid->GetExtraFlag());
}

TEST_F(Tables, KeyframesReadInOrderAndMissingNumbersAreZero)
{
    // Keyframes are separated by commas, with their numbers separated by colons in the order
    // alpha, red, green, blue, size. The second keyframe gives only alpha 0.5 and red 0.25.
    ASSERT_TRUE(StartTables("k a.tga s.fx 1 1 0 0 0 1:1:0.5:0:2,0.5:0.25\n"
                            "plain a.tga s.fx 1 1 0 0 0\n"));
    const CPParticleRenderObject* keyed = manager->FindType("k");
    ASSERT_TRUE(keyed->IsKeyframed());
    ASSERT_EQ(keyed->GetKeyframes().size(), 2u);
    const SPParticleKeyframe& k = keyed->GetKeyframes()[0];
    EXPECT_EQ(k.alpha, 1.0f);
    EXPECT_EQ(k.red, 1.0f);
    EXPECT_EQ(k.green, 0.5f);
    EXPECT_EQ(k.blue, 0.0f);
    EXPECT_EQ(k.size, 2.0f);
    const SPParticleKeyframe& short_ = keyed->GetKeyframes()[1];
    EXPECT_EQ(short_.red, 0.25f);
    EXPECT_EQ(short_.blue, 0.0f);
    EXPECT_EQ(short_.size, 0.0f);

    EXPECT_FALSE(manager->FindType("plain")->IsKeyframed());
    EXPECT_TRUE(manager->FindType("plain")->GetKeyframes().empty());
}

TEST_F(Tables, LaterLineReplacesTypeAndSpotsMakeFlatQuads)
{
    // The spots table is read after the particles table, so its "dup" line replaces the first one
    // with a flat quads type that has a 2 × 2 atlas.
    ASSERT_TRUE(StartTables("dup a.tga s.fx 1 1 0 0 0\nkeep a.tga s.fx 1 1 0 0 0\n",
                            "dup a.tga s.fx 2 2 0 0 0\n"));
    EXPECT_NE(dynamic_cast<CPParticleQuads*>(manager->FindType("dup")), nullptr);
    EXPECT_TRUE(manager->FindType("dup")->HasAtlas());
    EXPECT_EQ(dynamic_cast<CPParticleQuads*>(manager->FindType("keep")), nullptr);
    EXPECT_EQ(manager->FindType("Keep"), nullptr); // names are case-sensitive
}

// The written material kind plus 20 or 22 overflowed for the largest integer.
TEST_F(Tables, MaterialKindOfTheLargestIntegerStaysTheLargest)
{
    CPMaterialManager materials;
    // Particle types add 22 and spots add 20, so -5 becomes 17. At the largest integer both stay
    // there rather than wrapping.
    ASSERT_TRUE(StartTables("big a.tga s.fx 1 1 0 0 2147483647\nlow a.tga s.fx 1 1 0 0 -5\n",
                            "flat a.tga s.fx 1 1 0 0 2147483647\n"));
    EXPECT_EQ(manager->FindType("big")->GetMaterial()->GetLayer(), 2147483647);
    EXPECT_EQ(manager->FindType("low")->GetMaterial()->GetLayer(), 17);
    EXPECT_EQ(manager->FindType("flat")->GetMaterial()->GetLayer(), 2147483647);
    manager.reset();  // the types hold materials of this cache
}

TEST_F(Tables, DescriptorFieldsInTableOrder)
{
    // "bare" gives only a name and a type, so every other field falls back to zero or false. The
    // quotes let a name hold a space.
    ASSERT_TRUE(StartTables("", "",
                            "full fire 2 0.5 0.25 1 5 30 1 0 0 0 0 -9.8 1 2 3\n"
                            "bare smoke\n"
                            "\"quoted name\" fire 1\n"));
    const std::optional<SPParticleSystemDesc> full = manager->FindDescriptor("full");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->typeName, "fire");
    EXPECT_EQ(full->lifetime, 2.0f);
    EXPECT_EQ(full->startSize, 0.5f);
    EXPECT_EQ(full->sizeGrowth, 0.25f);
    EXPECT_TRUE(full->fade);
    EXPECT_EQ(full->speed, 5.0f);
    EXPECT_EQ(full->coneAngle, 30);
    EXPECT_EQ(full->direction, Vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(full->acceleration, Vec3(0.0f, 0.0f, -9.8f));
    EXPECT_EQ(full->spread, Vec3(1.0f, 2.0f, 3.0f));

    const std::optional<SPParticleSystemDesc> bare = manager->FindDescriptor("bare");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->typeName, "smoke");
    EXPECT_EQ(bare->lifetime, 0.0f);
    EXPECT_EQ(bare->speed, 0.0f);
    EXPECT_EQ(bare->coneAngle, 0);
    EXPECT_EQ(bare->direction, Vec3());
    EXPECT_FALSE(bare->fade);

    EXPECT_TRUE(manager->FindDescriptor("quoted name"));
    EXPECT_FALSE(manager->FindDescriptor("missing"));
}

TEST_F(Tables, FlameLinesBuildEmittersFromKnownDescriptors)
{
    // A flame line reads descriptor names joined by commas, then interval, lifetime and damage,
    // separated by semicolons. Names no descriptor matches are dropped, which leaves the second
    // flame with one descriptor.
    ASSERT_TRUE(StartTables("", "", "a fire 1\nb smoke 2\n", "a,b;0.1;5;2\na,unknown;0.2;0;0\n"));
    ASSERT_EQ(manager->GetFlameCount(), 2);
    const CPParticleSystem* first = manager->GetFlameSystem(0);
    ASSERT_EQ(first->GetDescriptors().size(), 2u);
    EXPECT_EQ(first->GetDescriptors()[0].typeName, "fire");
    EXPECT_EQ(first->GetDescriptors()[1].typeName, "smoke");
    EXPECT_FLOAT_EQ(first->GetInterval(), 0.1f);
    EXPECT_FLOAT_EQ(first->GetLifetime(), 5.0f);
    EXPECT_FLOAT_EQ(first->GetDamage(), 2.0f);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(manager->GetFlameSystem(1)->GetDescriptors().size(), 1u);

    // Each call gives a new emitter with the flame's names, descriptors and damage, not the stored
    // one.
    CPSmartPointer<CPParticleSystem> clone = manager->CloneFlameSystem(0);
    ASSERT_TRUE(clone.IsValid());
    EXPECT_NE(clone.Get(), first);
    EXPECT_EQ(clone->GetNames(), first->GetNames());
    EXPECT_EQ(clone->GetDescriptors().size(), 2u);
    EXPECT_FLOAT_EQ(clone->GetDamage(), 2.0f);
    // A clone belongs to whoever takes it (a burning node); here the test does.
    CPParticleSystem* taken = clone.Get();
    clone = nullptr;
    delete taken;
    // Only indices 0 and 1 exist, so 2 and -1 both give an invalid pointer.
    EXPECT_FALSE(manager->CloneFlameSystem(2).IsValid());
    EXPECT_FALSE(manager->CloneFlame(-1).IsValid());
}

TEST_F(Tables, MissingTableFailsStartAndSkipsLaterTables)
{
    // spots.dat is not written, so Start fails after the particle types but before the descriptor
    // and flame tables.
    folder.Write("Data/particles.dat", "a a.tga s.fx 1 1 0 0 0\n");
    folder.Write("Data/particlesystems.dat", "d a 1\n");
    folder.Write("Data/flames.dat", "d;0.1;1;0\n");
    manager = std::make_unique<CPParticlesManager>();
    EXPECT_FALSE(manager->Start());
    EXPECT_FALSE(manager->IsStarted());
    EXPECT_NE(manager->FindType("a"), nullptr);
    EXPECT_FALSE(manager->FindDescriptor("d"));
    EXPECT_EQ(manager->GetFlameCount(), 0);

    // Nothing would ever update or end its particles, so it takes none.
    manager->AddParticleSystem(Request("a", Vec3(), 1.0f, 0.0f, 1.0f));
    EXPECT_TRUE(manager->FindType("a")->GetParticles().empty());
    EXPECT_TRUE(manager->GetLiveTypes().empty());
}

// ---- Requests and the live list ----

class CountedOwner : public IPMMObject {
public:
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CountedOwner"; }
};

TEST_F(Tables, UnknownTypeRequestChangesNothing)
{
    ASSERT_TRUE(StartTables("a a.tga s.fx 1 1 0 0 0\n"));
    CountedOwner owner;
    SPParticleSpawn request = Request("nope", Vec3(), 1.0f, 0.0f, 1.0f);
    request.owner = &owner;
    // An unknown name must not keep a reference to the owner.
    const int before = owner.GetUseCount();
    manager->AddParticleSystem(request);
    EXPECT_EQ(owner.GetUseCount(), before);
    EXPECT_TRUE(manager->GetLiveTypes().empty());
}

TEST_F(Tables, TypesLeaveTheLiveListAfterTheirLastParticleAndReturnAfterClear)
{
    ASSERT_TRUE(StartTables("a a.tga s.fx 1 1 0 0 0\nb a.tga s.fx 1 1 0 0 0\n"));
    // The two "a" particles live 0.25 s and the "b" particle 10 s, so the live list holds two
    // types.
    manager->AddParticleSystem(Request("a", Vec3(), 1.0f, 0.0f, 0.25f));
    manager->AddParticleSystem(Request("a", Vec3(), 1.0f, 0.0f, 0.25f));
    manager->AddParticleSystem(Request("b", Vec3(), 1.0f, 0.0f, 10.0f));
    ASSERT_EQ(manager->GetLiveTypes().size(), 2u);
    EXPECT_EQ(manager->FindType("a")->GetParticles().size(), 2u);

    Frames(3, 0.125f); // the age checked is the one before the frame's step: 0.25 is not past
    EXPECT_EQ(manager->GetLiveTypes().size(), 2u);
    // This frame checks an age of 0.375, past 0.25, so both "a" particles go and their type leaves
    // the list.
    Frames(1, 0.125f);
    ASSERT_EQ(manager->GetLiveTypes().size(), 1u);
    EXPECT_EQ(manager->GetLiveTypes().front().Get(), manager->FindType("b"));

    // Clear empties every type's particles along with the live list, and a new request puts a type
    // back on it.
    manager->Clear();
    EXPECT_TRUE(manager->GetLiveTypes().empty());
    EXPECT_FALSE(manager->FindType("b")->IsLive());
    EXPECT_TRUE(manager->FindType("b")->GetParticles().empty());

    manager->AddParticleSystem(Request("b", Vec3(), 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(manager->GetLiveTypes().size(), 1u);
    EXPECT_TRUE(manager->FindType("b")->IsLive());
}

TEST_F(Tables, ChainedRequestFiresOnceAtHalfLifeAboveItsParticle)
{
    ASSERT_TRUE(StartTables("a a.tga s.fx 1 1 0 0 0\nb a.tga s.fx 1 1 0 0 0\n"));
    SPParticleSpawn request = Request("a", Vec3(1.0f, 2.0f, 3.0f), 1.0f, 0.0f, 1.0f);
    // The link spawns at its particle's position plus its own, (1, 2, 3) + (0, 0, 1), once the
    // particle is past half of its 1 s life.
    request.next = std::make_unique<SPParticleSpawn>(Request("b", Vec3(0.0f, 0.0f, 1.0f), 1.0f, 0.0f, 5.0f));
    // The manager works from a copy of the chain, so the request keeps its link.
    manager->AddParticleSystem(request);
    ASSERT_NE(request.next, nullptr); // the caller's chain is left alone

    const CPParticleRenderObject* b = manager->FindType("b");
    Frames(5, 0.125f); // checked ages 0 to 0.5: not yet past half the life
    EXPECT_TRUE(b->GetParticles().empty());
    // The sixth frame checks an age of 0.625, past 0.5, and fires the link.
    Frames(1, 0.125f);
    ASSERT_EQ(b->GetParticles().size(), 1u);
    // Fired during the same pass, it was updated once already.
    EXPECT_EQ(b->GetParticles().front().position, Vec3(1.0f, 2.0f, 4.0f));
    EXPECT_FLOAT_EQ(b->GetParticles().front().age, 0.125f);
    EXPECT_EQ(manager->GetLiveTypes().size(), 2u);
    Frames(3, 0.125f);
    // Three more frames pass half life again, but the link is not fired a second time.
    EXPECT_EQ(b->GetParticles().size(), 1u);
}

TEST_F(Tables, CopyDescriptionCopiesTheChainWithoutCallbacksOrOwners)
{
    CountedOwner owner;
    SPParticleSpawn request = Request("a", Vec3(1.0f, 0.0f, 0.0f), 1.0f, 2.0f, 3.0f);
    request.flag2 = true;
    request.owner = &owner;
    request.callback = [](IPMMObject*, SPParticle&) {};
    request.next = std::make_unique<SPParticleSpawn>(Request("b", Vec3(0.0f, 0.0f, 1.0f), 4.0f, 5.0f, 6.0f));
    request.next->owner = &owner;

    // The copy is deep: each link is new, with position and params kept. The callback and owner
    // are left out at every level.
    const std::unique_ptr<SPParticleSpawn> copy = CPParticlesManager::CopyDescription(request);
    EXPECT_EQ(copy->name, "a");
    EXPECT_TRUE(copy->flag2);
    EXPECT_EQ(copy->params[1], 2.0f);
    EXPECT_EQ(copy->callback, nullptr);
    EXPECT_FALSE(copy->owner.IsValid());
    ASSERT_NE(copy->next, nullptr);
    EXPECT_NE(copy->next.get(), request.next.get());
    EXPECT_EQ(copy->next->name, "b");
    EXPECT_EQ(copy->next->position, Vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(copy->next->params[2], 6.0f);
    EXPECT_FALSE(copy->next->owner.IsValid());
    EXPECT_EQ(copy->next->next, nullptr);
}

} // namespace
