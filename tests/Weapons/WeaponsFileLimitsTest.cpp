#include "LevelFake.h"
#include "Weapons/PExplosion.h"
#include "Weapons/PPlasmaShot.h"
#include "Weapons/PSparksShot.h"

using namespace WeaponsTest;

namespace {

class WeaponsFileLimits : public FakeLevelFixture {};

// Counts read straight from weapons.dat drove allocation and launch loops without limit: a line
// of a few dozen bytes made millions of sprites, or a launch that never returned.
TEST_F(WeaponsFileLimits, EveryCountIsKeptToWhatItsKindCanShow)
{
    const std::string huge = "2147483647";
    ASSERT_TRUE(StartWith("sp sparks spark;" + huge + ";1;1;10;1;1;none\n" +
                          "pl plazma 1;1;" + huge + ";" + huge + ";t.tga;e.fx;1;" + huge + ";" + huge +
                          ";0.1;none;none\n" +
                          "ex s_explosion fire.tga;;l;1;2;3;" + huge + ";" + huge + ";1e30;2;" + huge +
                          ";0.5;1;1,1,1;fire;" + huge + ";smoke;" + huge + ";scorch;none\n" +
                          "bl blood mark;two;" + huge + ";0;1e-30;10\n"));
    level.rands.assign(200000, 16384);

    auto* sparks = dynamic_cast<CPSparksShot*>(system->GetPrototypeList("sp").at(0).Get());
    ASSERT_NE(sparks, nullptr);
    EXPECT_EQ(sparks->GetCount(), 1024);
    Fire("sp");
    EXPECT_EQ(level.spawns.size(), 1024u);

    auto* plasma = dynamic_cast<CPPlasmaShot*>(system->GetPrototypeList("pl").at(0).Get());
    ASSERT_NE(plasma, nullptr);
    EXPECT_EQ(plasma->GetChildren().size(), 256u);
    // The material kind is the written value + 20, kept to the largest integer.
    EXPECT_EQ(level.materials.at(0), "2147483647:e.fx:t.tga");

    auto* boom = dynamic_cast<CPSExplosion*>(system->GetPrototypeList("ex").at(0).Get());
    ASSERT_NE(boom, nullptr);
    EXPECT_EQ(boom->GetFrameTable().size(), size_t{kMaxAtlasEdge} * kMaxAtlasEdge);
    EXPECT_EQ(boom->GetChildren().size(), 256u + 1);  // fire sprites and the glow
    level.spawns.clear();
    Fire("ex");
    EXPECT_EQ(level.spawns.size(), 256u + 256 + 1);  // fire and smoke bursts, one scorch
    // A frame rate of 1e30 puts the frame number past every cell at once, without overflow.
    system->Update();
    system->Update();
    for (const auto& shot : system->GetLiveShots())
        EXPECT_EQ(dynamic_cast<CPSExplosion*>(shot.Get()), nullptr);

    level.spawns.clear();
    Fire("bl");
    EXPECT_GT(level.spawns.size(), 0u);
    EXPECT_LE(level.spawns.size(), 64u * 256);
}

// An explosion naming itself among its debris fired itself from its own launch until the stack
// ran out; a fan of explosions naming explosions grows without end.
TEST_F(WeaponsFileLimits, ShotsFiredFromALaunchStopAtADepthAndACount)
{
    const std::string line = " s_explosion fire.tga;%;label;1;2;3;1;1;10;2;1;0.5;1;1,1,1;fire;0;smoke;0;scorch;none\n";
    std::string self = "self" + line, fan = "fan" + line;
    self.replace(self.find('%'), 1, "self");
    fan.replace(fan.find('%'), 1, "fan,fan,fan");
    ASSERT_TRUE(StartWith(self + fan));
    Fire("self");
    EXPECT_EQ(LiveCount(), 8u);
    system->Clear();
    Fire("fan");
    EXPECT_EQ(LiveCount(), 64u);
    // The next outermost launch has its own count.
    Fire("self");
    EXPECT_EQ(LiveCount(), 64u + 8);
}

} // namespace
