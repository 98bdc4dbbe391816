/*
 * Tests rocket shots, the ballistic kind "rocket" and the homing kind "s_rocket", against a fake
 * level that records rays, particle spawns, wedge queries and impulses. Each test builds its
 * prototype list from text lines and pairs the rocket with a plain "boom" explosion, so the
 * explosion's launch point and direction show where and how the rocket ended. Tests that loop over
 * cases build a new weapons system and wire it back to the fake level at the start of each pass,
 * so pooled shots from one case do not carry into the next. UpdatesAlive runs frames until an
 * explosion appears or the live count drops.
 */
#include <cmath>

#include "Core/PTaskManager.h"
#include "LevelFake.h"
#include "Weapons/PRocketShot.h"

using namespace WeaponsTest;

namespace {

// Compares each component against an absolute tolerance. The default of 1e-3 absorbs the rounding
// from trig and from summing steps.
bool Near(const Vec3& a, const Vec3& b, float tolerance = 1e-3f)
{
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

// The explosion prototype is a plain model, so that its launch point and direction can be read.
const char* kBoom = "boom simple m;p;0;0;x;none\n";

// Builds one prototype line named "r". Only kind, side, speed, reach and trail spacing vary; the
// other fields are fixed, with "boom" as the explosion and "smoke" as the trail particle. For
// homing rockets, reach is added to every step, as the step test shows.
std::string Rocket(const std::string& kind, const std::string& side, float speed, float reach,
                   float spacing = 0.1f)
{
    return "r " + kind + " rocket.rdf;" + side + ";" + std::to_string(speed) + ";25;boom;smoke;0.5;2;" +
           std::to_string(spacing) + ";" + std::to_string(reach) + ";none\n";
}

// Adds helpers that watch for a rocket's end. A rocket counts as ended once a "boom" copy is live
// or the number of live shots has gone down.
class Rockets : public FakeLevelFixture {
protected:
    // The first launched copy of "boom", or null.
    CPShot* Explosion() const
    {
        for (const auto& shot : system->GetLiveShots())
            if (shot->GetPrototypeName() == "boom")
                return shot.Get();
        return nullptr;
    }
    // Returns how many updates the rocket survived before the one that ended it, so 0 means the
    // first Update ended it. The limit caps the loop; a rocket that never ends returns the limit
    // itself.
    int UpdatesAlive(int limit = 1000)
    {
        int alive = 0;
        while (alive < limit) {
            // The count is taken before each update, so a rocket freed without leaving an
            // explosion still ends the loop.
            const size_t before = LiveCount();
            system->Update();
            if (Explosion() || LiveCount() < before)
                return alive;
            ++alive;
        }
        return alive;
    }
};

// With reach 0 and a flat heading, the rocket reaches the fake level's zero height during the very
// first update.
TEST_F(Rockets, BallisticRocketAtZeroElevationExplodesAtItsFirstStep)
{
    ASSERT_TRUE(StartWith(std::string(kBoom) + Rocket("rocket", "player", 10.0f, 0.0f)));
    Fire("r", Vec3(5.0f, 0.0f, 3.0f), Vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(UpdatesAlive(), 0);
    ASSERT_NE(Explosion(), nullptr);
    // Two flight-time steps of 0.1 s at 10 units a second, dropped to the zero level.
    EXPECT_TRUE(Near(Explosion()->GetLaunchPosition(), Vec3(7.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(Near(Explosion()->GetLaunchDirection(), Vec3(1.0f, 0.0f, 0.0f)));
}

// Trail spawns must sit on the ballistic path at flight times 0, 0.1, 0.2 and so on, whatever the
// frame length. A 0.35 s frame therefore adds several spawns, and a 0.03 s frame can add none.
TEST_F(Rockets, BallisticTrailIsSpacedByFlightTimeWhateverTheFrameLength)
{
    for (float frame : {0.03f, 0.1f, 0.35f}) {
        SCOPED_TRACE(frame);
        // A new system is made for each frame length and reconnected to the fake level, so nothing
        // pooled or spawned in the previous pass remains.
        system = std::make_unique<CPWeaponsSystem>();
        UseServices(*system, level);
        ASSERT_TRUE(StartWith(std::string(kBoom) + Rocket("rocket", "player", 20.0f, 0.0f, 0.1f)));
        g_DeltaTime = frame;
        // Spawns are cleared so that index k in the list matches flight time 0.1 k.
        level.spawns.clear();
        Fire("r", Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.8f));
        for (int i = 0; i < 4; ++i)
            system->Update();
        ASSERT_FALSE(level.spawns.empty());
        // The test expects the direction's z of 0.8 to act as an elevation of 0.8 radians, with
        // the horizontal heading along +y. Then vh ≈ 13.93 and vz ≈ 14.35, so at k = 1 the spawn
        // is near (0, 1.393, 1.386).
        const float vh = 20.0f * std::cos(0.8f);
        const float vz = 20.0f * std::sin(0.8f);
        for (size_t k = 0; k < level.spawns.size(); ++k) {
            const float t = 0.1f * static_cast<float>(k);
            // 4.9 t² is half of a gravity of 9.8. The 0.01 tolerance covers error that builds up
            // over many steps.
            EXPECT_TRUE(Near(level.spawns[k].position, Vec3(0.0f, vh * t, vz * t - 4.9f * t * t), 0.01f)) << k;
            EXPECT_EQ(level.spawns[k].name, "smoke");
        }
    }
}

// With a trail spacing of 0, both kinds must leave no trail at all over two updates, rather than
// emitting again and again at one flight time.
TEST_F(Rockets, ZeroTrailSpacingLeavesNoTrailInsteadOfSpinning)
{
    for (const char* kind : {"rocket", "s_rocket"}) {
        SCOPED_TRACE(kind);
        system = std::make_unique<CPWeaponsSystem>();
        UseServices(*system, level);
        ASSERT_TRUE(StartWith(std::string(kBoom) + Rocket(kind, "player", 10.0f, 0.0f, 0.0f)));
        level.spawns.clear();
        Fire("r", Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.5f));
        system->Update();
        system->Update();
        EXPECT_TRUE(level.spawns.empty());
    }
}

// The fake cast answers with the wall at distance 0.25. The rocket must then send one script
// command and explode at the ray's origin plus 0.25 times its direction.
TEST_F(Rockets, HitTellsTheObjectsScriptAndExplodesAtTheHitPoint)
{
    const char* kinds[] = {"rocket", "s_rocket"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        system = std::make_unique<CPWeaponsSystem>();
        UseServices(*system, level);
        ASSERT_TRUE(StartWith(std::string(kBoom) + Rocket(kind, "player", 10.0f, 0.0f)));
        CPGameObject* wall = level.Object("wall", Vec3(0.0f, 0.0f, 0.0f), false);
        FakeScript script;
        wall->SetScript(&script);
        level.nextHit = {wall, 0.25f, Vec3(-1.0f, 0.0f, 0.0f)};
        // 7.0 is the launch value. It shows up in the command with two decimals.
        Fire("r", Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.5f), 7.0f);
        EXPECT_EQ(UpdatesAlive(), 0);
        ASSERT_EQ(script.commands.size(), 1u);
        const std::string handle = wall->GetHandleText();
        // The wall's handle fills both arguments of the command.
        EXPECT_EQ(script.commands[0], "shot(" + handle + "," + handle + ",7.00)");
        ASSERT_NE(Explosion(), nullptr);
        const SPRayHit& ray = level.rays.back();
        // The expected point is rebuilt from the last recorded ray, so it matches whatever origin
        // and direction the rocket cast with.
        EXPECT_TRUE(Near(Explosion()->GetLaunchPosition(), ray.origin + ray.direction * 0.25f));
        // A player's rocket casts with the player flag set; the enemy test below expects it clear.
        EXPECT_TRUE(level.rayPlayerFlags.back());
        // The script lives on the stack, so it is detached here, and the queued hit is dropped so
        // that it cannot answer later casts.
        wall->SetScript(nullptr);
        level.nextHit = {};
        // The override stays with the pooled rocket when a later launch gives none.
        system->Clear();
        // After Clear the next Fire reuses the same pooled rocket, and that rocket is launched
        // with -1.
        script.commands.clear();
        level.nextHit = {wall, 0.25f, Vec3(-1.0f, 0.0f, 0.0f)};
        wall->SetScript(&script);
        Fire("r", Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.5f), -1.0f);
        system->Update();
        ASSERT_EQ(script.commands.size(), 1u);
        // Only the value suffix is checked, because the handle text was already checked above.
        EXPECT_NE(script.commands[0].find(",7.00)"), std::string::npos);
        wall->SetScript(nullptr);
        level.nextHit = {};
    }
}

// One homing-step case: stepPerFrame is the expected move per update, speed times the 0.1 s frame
// plus reach.
struct StepCase {
    float speed;
    float reach;
    float stepPerFrame;
};

TEST_F(Rockets, HomingRocketStepsSpeedTimesFrameTimePlusReach)
{
    // With both at zero the rocket stays put. Reach 2 alone moves it 2. Speed 30 gives 3, plus
    // reach 1, so 4 a frame, and three updates take y from 1 to 13.
    const StepCase cases[] = {{0.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 2.0f}, {30.0f, 1.0f, 4.0f}};
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.reach);
        system = std::make_unique<CPWeaponsSystem>();
        UseServices(*system, level);
        ASSERT_TRUE(StartWith(std::string(kBoom) + Rocket("s_rocket", "player", c.speed, c.reach)));
        level.rays.clear();
        Fire("r", Vec3(1.0f, 1.0f, 1.0f), Vec3(0.0f, 1.0f, 0.0f));
        for (int i = 0; i < 3; ++i)
            system->Update();
        ASSERT_EQ(LiveCount(), 1u);
        EXPECT_TRUE(Near(Live(0)->GetPosition(), Vec3(1.0f, 1.0f + 3.0f * c.stepPerFrame, 1.0f)));
        ASSERT_EQ(level.rays.size(), 3u);
        // The first ray's length equals one step, so each cast covers exactly that frame's move.
        EXPECT_FLOAT_EQ(level.rays[0].distance, c.stepPerFrame);
    }
}

TEST_F(Rockets, HomingRocketExplodesInTheAirOnceItHasFlownAHundredUnits)
{
    ASSERT_TRUE(StartWith(std::string(kBoom) + Rocket("s_rocket", "player", 100.0f, 0.0f)));
    Fire("r", Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f));
    // Ten units a frame: 100 is not yet past the range, 110 is.
    EXPECT_EQ(UpdatesAlive(), 10);
    ASSERT_NE(Explosion(), nullptr);
    // The explosion is at the position after the eleventh move, 110. It is not pulled back to the
    // range of 100.
    EXPECT_TRUE(Near(Explosion()->GetLaunchPosition(), Vec3(110.0f, 0.0f, 0.0f)));
}

// Far is listed first but lies about 42.4 away, while near is about 14.1 away. The rocket must
// choose by distance, not by list order.
TEST_F(Rockets, PlayersHomingRocketTurnsTowardTheNearestObjectInItsWedgeAtLimitedRate)
{
    ASSERT_TRUE(StartWith(std::string(kBoom) + Rocket("s_rocket", "player", 10.0f, 0.0f)));
    CPGameObject* far = level.Object("far", Vec3(30.0f, 30.0f, 0.0f), true);
    CPGameObject* near = level.Object("near", Vec3(10.0f, 10.0f, 0.0f), false);
    level.wedgeObjects = {far, near};
    Fire("r", Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f));
    system->Update();
    auto* rocket = dynamic_cast<CPSRocketShot*>(Live(0));
    EXPECT_EQ(rocket->GetTarget(), near);
    // 0.35 radians toward +y in one 0.1 s frame, though the target is 45 degrees off.
    const Vec3 heading = rocket->GetLaunchDirection();
    // This is about (0.939, 0.342): the heading turns only by the per-frame limit and does not
    // point straight at the target.
    EXPECT_TRUE(Near(heading, Vec3(std::cos(0.35f), std::sin(0.35f), 0.0f)));
    // The wedge spans 45 degrees either side of the heading it was asked with.
    ASSERT_EQ(level.wedges.size(), 1u);
    // These are +x turned by ±45 degrees, so the wedge was asked with the heading from before this
    // frame's turn.
    EXPECT_TRUE(Near(level.wedges[0][1], Vec3(std::sqrt(0.5f), std::sqrt(0.5f), 0.0f)));
    EXPECT_TRUE(Near(level.wedges[0][2], Vec3(std::sqrt(0.5f), -std::sqrt(0.5f), 0.0f)));
    // Objects met before a target are nudged upward, 2 for each step at normal speed the frame
    // holds: six in this frame of 0.1 s.
    ASSERT_EQ(level.impulses.size(), 1u);
    // Only far comes before near in the wedge list, so exactly one object is pushed. The push is
    // purely upward.
    EXPECT_TRUE(Near(level.impulses[0].impulse, Vec3(0.0f, 0.0f, 2.0f * 0.1f / CPTaskManager::kWorldStep)));

    // A kept target ends the walk; an empty wedge drops it and the rocket flies straight.
    level.wedgeObjects = {near, far};
    // Near now leads the list and is already the target, so the walk stops on it and far gets no
    // push.
    level.impulses.clear();
    system->Update();
    EXPECT_EQ(rocket->GetTarget(), near);
    EXPECT_TRUE(level.impulses.empty());
    level.wedgeObjects.clear();
    const Vec3 before = rocket->GetLaunchDirection();
    system->Update();
    EXPECT_EQ(rocket->GetTarget(), nullptr);
    // The heading is compared with the value read before this update, so the rocket neither turns
    // further nor snaps back.
    EXPECT_TRUE(Near(rocket->GetLaunchDirection(), before));
}

// An enemy rocket never queries the wedge and targets level.player. The player sits at y = -20, so
// the heading gains a negative y.
TEST_F(Rockets, EnemysHomingRocketChasesThePlayerOnly)
{
    ASSERT_TRUE(StartWith(std::string(kBoom) + Rocket("s_rocket", "enemy", 10.0f, 0.0f)));
    level.player = level.Object("player", Vec3(0.0f, -20.0f, 0.0f), true);
    level.wedgeObjects = {level.Object("other", Vec3(5.0f, 0.0f, 0.0f), false)};
    Fire("r", Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f));
    for (int i = 0; i < 3; ++i)
        system->Update();
    auto* rocket = dynamic_cast<CPSRocketShot*>(Live(0));
    EXPECT_EQ(rocket->GetTarget(), level.player);
    EXPECT_TRUE(level.wedges.empty());
    EXPECT_LT(rocket->GetLaunchDirection().y, 0.0f);
    EXPECT_FALSE(level.rayPlayerFlags.back());

    // The level stops with the rocket in flight: the pooled rocket holds nothing of the level,
    // whose cars are freed next.
    system->Clear();
    // The pointer can still be read after Clear because, as stated above, the rocket stays pooled
    // rather than freed.
    EXPECT_EQ(rocket->GetTarget(), nullptr);
}

} // namespace
