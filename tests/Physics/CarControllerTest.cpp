/*
 * Tests the car controller one step at a time on a CarRig, whose wheel contacts, body and services
 * the test sets by hand, so each effect can be checked alone. Step returns the torque of that
 * step. Covered are the suspension force, the heading, turning and roll holds, pitch in the air,
 * flip and air bonuses, locked braking and drive, dust, nitro boost, engine pitch, debug lines and
 * tunnel bodies. SetUp turns dust on, sets a 1/60 s frame and faces the car along 0 degrees;
 * TearDown puts dust back and zeroes the frame time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "CarRig.h"

using namespace PhysicsTest;

namespace {


class CarStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedDust = Config::dust;
        Config::dust = 1;
        g_DeltaTime = 1.0f / 60.0f;
        rig.Face(0);
    }
    void TearDown() override
    {
        Config::dust = m_savedDust;
        g_DeltaTime = 0.0f;
    }
    void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-3f)
    {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }

    CarRig rig;
    int32_t m_savedDust = 0;
};

TEST_F(CarStep, ALevelCarAtRestGetsNoTorque)
{
    rig.Ground({0, 1, 2, 3}, 1.3f);
    const Vec3 torque = rig.Step();
    ExpectNear(torque, Vec3());
    // Each of the four grounded wheels pushes up by 1.3 × 150, 780 in all.
    ExpectNear(rig.body.controller->force, Vec3(0, 0, 4 * 1.3f * 150));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(rig.car->GetWheel(i).touching);
    // The visual wheel sits at radius - (length - depth), no higher than its pair's limit.
    EXPECT_FLOAT_EQ(rig.car->GetWheel(0).compression, 0.2f);
    // The front wheels stop at 0.2 and the rear at 0.3, and the visual rear wheel sits at that
    // height.
    EXPECT_FLOAT_EQ(rig.car->GetWheel(2).compression, 0.3f);
    EXPECT_FLOAT_EQ(rig.Child("w2")->GetPosition().z, 0.3f);
}

TEST_F(CarStep, HeadingHoldTurnsBackBeyondAFifthOfPi)
{
    struct Case {
        float degrees;
        float torqueZ;
    } cases[] = {{40, -200 * (0.6981317f - 0.6283185f)}, {-40, 200 * (0.6981317f - 0.6283185f)}, {30, 0}, {0, 0}};
    for (const Case& c : cases) {
        rig.Face(c.degrees);
        rig.car->SetAirborne(false);
        const Vec3 torque = rig.Step();
        ExpectNear(torque, Vec3(0, 0, c.torqueZ));
    }
}

// A car on its wheels that turns about its up axis is held back, the more the more wheels are
// down (it would otherwise turn for ever: the wheels give no sideways grip); in the air it turns
// freely, and a car that does not turn gets nothing.
TEST_F(CarStep, WheelsOnTheGroundGripAgainstTurning)
{
    // The grip torque is -20 × mass × turn rate, scaled by the share of wheels down. With mass 30,
    // a turn of 1 gives -600 with four wheels and -300 with two.
    rig.body.SetMass(30.0f);
    const struct {
        std::initializer_list<int> grounded;
        float turn;
        float torqueZ;
    } cases[] = {{{0, 1, 2, 3}, 1.0f, -20.0f * 30.0f},
                 {{0, 1, 2, 3}, -0.5f, 0.5f * 20.0f * 30.0f},
                 {{0, 1}, 1.0f, -0.5f * 20.0f * 30.0f},
                 {{}, 1.0f, 0.0f},
                 {{0, 1, 2, 3}, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        rig.Ground(c.grounded, 1.3f);
        rig.body.angularVelocity = Vec3(0.0f, 0.0f, c.turn);
        rig.car->SetAirborne(false);
        const Vec3 torque = rig.Step();
        EXPECT_NEAR(torque.z, c.torqueZ, 1e-2f) << c.grounded.size() << " wheels down, turning at " << c.turn;
    }
}

TEST_F(CarStep, RollHoldRightsACarLeaningOverItsSide)
{
    // Roll by 50 degrees about the car's own forward axis.
    const Quat q = QuatMultiply(QuatRotationAxis(Vec3(0, 1, 0), 50 * kPi / 180), QuatRotationAxis(Vec3(0, 0, 1), kPi / 2));
    rig.body.SetRotation(q);
    rig.car->SetAirborne(false);
    const Vec3 torque = rig.Step();
    // The roll limit is also π/5: a 50 degree lean (0.873 rad) gives 200 × (0.873 - 0.628), about
    // 48.9.
    EXPECT_NEAR(Vec3Length(torque), 200 * (50 * kPi / 180 - 0.6283185f), 1e-3f);
}

TEST_F(CarStep, AirPitchFollowsSteeringByWhichPairIsInTheAir)
{
    struct Case {
        std::initializer_list<int> grounded;
        bool airborneFlag;
        float steering;
        bool pitched;
    } cases[] = {
        {{}, true, 1.0f, true},         {{}, true, -1.0f, true},       {{2, 3}, true, 1.0f, false},
        {{2, 3}, true, -1.0f, true},    {{0, 1}, true, 1.0f, true},    {{0, 1}, true, -1.0f, false},
        {{0, 1, 2, 3}, true, 1.0f, false}, {{}, false, 1.0f, false},
    };
    // The steered step minus the unsteered one leaves only the pitch, 64 × mass × steering = 128
    // per unit, about the body's x axis. Steering pitches with no wheel down. With the rear pair
    // down, only -1 pitches; with the front pair down, only +1; with all down, or the flag
    // cleared, nothing.
    rig.body.mass = 2.0f;
    int row = 0;
    for (const Case& c : cases) {
        rig.Ground(c.grounded);
        rig.car->SetControls(0.0f, 0.0f);
        rig.car->SetAirborne(c.airborneFlag);
        const Vec3 still = rig.Step();
        rig.car->SetControls(0.0f, c.steering);
        rig.car->SetAirborne(c.airborneFlag);
        const Vec3 steered = rig.Step();
        // The body's x axis is world +y when its nose points along +x.
        const Vec3 expected = c.pitched ? -64.0f * 2.0f * c.steering * Vec3(0, 1, 0) : Vec3();
        ExpectNear(steered - still, expected);
        // The flag reads true after every row, even the last, where it was cleared with no wheel
        // down.
        EXPECT_TRUE(rig.car->IsAirborne()) << row++;
    }
}

// Turns the vehicle object about world y by `steps` increments of `degrees`, one step each.
void Tumble(CarRig& rig, int steps, float degrees)
{
    for (int i = 1; i <= steps; ++i) {
        // Each rotation is absolute, i × degrees, so 50 steps of 7.2 degrees make one full turn.
        rig.vehicle->SetRotationRecursive(QuatRotationAxis(Vec3(0, 1, 0), i * degrees * kPi / 180));
        rig.Step();
    }
}

TEST_F(CarStep, AFullLoopIsOneFlipWithItsNitroAndSounds)
{
    rig.vehicle->SetRotationRecursive(QuatIdentity());
    Tumble(rig, 50, 7.2f);
    EXPECT_EQ(rig.Count(rig.services.commands, "game_interface show_message flip!"), 1);
    EXPECT_EQ(rig.car->GetNitro(), 10.0f);
    EXPECT_EQ(rig.Count(rig.services.events, "play cheer.wav"), 1);
    EXPECT_EQ(rig.Count(rig.services.events, "named bonus_fast"), 1);

    // The backward loop adds its own message, ten more nitro and a second bonus_fast, but no
    // second cheer.
    Tumble(rig, 50, -7.2f);
    EXPECT_EQ(rig.Count(rig.services.commands, "game_interface show_message backflip!"), 1);
    EXPECT_EQ(rig.car->GetNitro(), 20.0f);
    EXPECT_EQ(rig.Count(rig.services.events, "play cheer.wav"), 1);
    EXPECT_EQ(rig.Count(rig.services.events, "named bonus_fast"), 2);
}

TEST_F(CarStep, RoundingInTheUpVectorNeverStopsFlipDetection)
{
    // An orientation whose unit up vector dotted with itself comes out above 1.
    Quat q = QuatIdentity();
    bool found = false;
    // Searches for a small tilt whose normalized up vector, through float rounding, dots with
    // itself to more than 1.
    for (int i = 1; i < 10000 && !found; ++i) {
        q = QuatNormalize(Quat(0.001f * i, 0.37f, 0.0f, 1.0f));
        const Vec3 up = Vec3Normalize(Vec3TransformNormal(Vec3(0, 0, 1), MatRotationQuat(q)));
        found = Vec3Dot(up, up) > 1.0f;
    }
    ASSERT_TRUE(found);
    rig.vehicle->SetRotationRecursive(q);
    for (int i = 0; i < 100000; ++i)
        rig.car->OnControllerStep(rig.body.controller.get(), CPPhysics::kStep);
    // After 100000 steps in that orientation the roll is still a number, and a full loop
    // afterwards still counts one flip.
    EXPECT_FALSE(std::isnan(rig.car->GetRoll()));
    rig.vehicle->SetRotationRecursive(QuatIdentity());
    rig.Step();
    Tumble(rig, 50, 7.2f);
    EXPECT_EQ(rig.Count(rig.services.commands, "game_interface show_message flip!"), 1);
}

TEST_F(CarStep, LongFlightsEarnAirOnTouchdown)
{
    struct Case {
        float seconds;
        bool air;
    } cases[] = {{2.4f, false}, {3.0f, true}};
    for (const Case& c : cases) {
        CarRig own;
        own.Face(0);
        own.Ground({});
        own.car->SetAirborne(true);
        // 2.4 s gives 360 steps and 3.0 s gives 450. No bonus comes while the car is in the air;
        // only the longer flight earns one on landing.
        for (int i = 0; i < static_cast<int>(c.seconds * 150 + 0.5f); ++i)
            own.Step();
        EXPECT_TRUE(own.services.commands.empty());
        own.Ground({0, 1, 2, 3});
        own.car->SetAirborne(false);  // the contact callback saw the ground
        own.Step();
        EXPECT_EQ(own.Count(own.services.commands, "game_interface show_message air!"), c.air ? 1 : 0) << c.seconds;
        EXPECT_EQ(own.Count(own.services.events, "play cheer.wav"), c.air ? 1 : 0);
        EXPECT_EQ(own.Count(own.services.events, "play bonus_fast"), c.air ? 1 : 0);
        EXPECT_EQ(own.car->GetNitro(), c.air ? 10.0f : 0.0f);
    }
}

TEST_F(CarStep, ALockedCarBrakesEachWheelByItsSpeed)
{
    rig.Ground({0, 1, 2, 3});
    rig.car->SetLocked(true);
    rig.car->SetControls(1.0f, 0.0f);  // drive is ignored while locked
    for (float speed : {1.0f, 4.0f}) {
        rig.body.velocity = Vec3(speed, 0, 0);
        const float rearSpin = rig.car->GetWheel(2).spin;
        rig.Step();
        // Each wheel brakes by 50 per unit of speed: -200 at speed 1 and -800 at speed 4. The
        // locked rear wheel keeps its spin.
        EXPECT_NEAR(rig.body.controller->force.x, -4 * 50 * speed, 1e-3f) << speed;
        EXPECT_EQ(rig.car->GetWheel(2).spin, rearSpin);
        EXPECT_NEAR(rig.car->GetWheel(0).forwardSpeed, speed, 1e-5f);
    }
    rig.car->SetLocked(false);
    rig.body.velocity = Vec3();
    rig.Step();
    // Unlocked and at rest, full throttle gives 200 per wheel, 800 along the nose.
    EXPECT_NEAR(rig.body.controller->force.x, 4 * 200, 1e-3f);  // drive pushes the nose's way
}

TEST_F(CarStep, RearWheelsRaiseDustOnlyInDustZonesAboveWalkingPace)
{
    struct Case {
        float contactX;
        float speed;
        bool traffic;
        bool dust;
    } cases[] = {{5, 3, false, true}, {50, 3, false, false}, {5, 1.4f, false, false}, {5, 3, true, false}};
    for (const Case& c : cases) {
        CarRig own;
        own.services.zones = {{0, 10}};
        own.Face(0);
        own.car->SetTraffic(c.traffic);
        own.body.SetPos(Vec3(c.contactX, 0, 1));
        own.Ground({0, 1, 2, 3});
        own.body.velocity = Vec3(c.speed, 0, 0);
        for (int i = 0; i < 30; ++i)
            own.Step();
        const auto& particles = own.services.particles;
        EXPECT_EQ(!particles.empty(), c.dust) << c.contactX << " " << c.speed;
        for (const SPParticleSpawn& p : particles) {
            EXPECT_EQ(p.name, "pil2");
            // Each puff rises at 0.5 with params[1] set to 1.
            EXPECT_EQ(p.velocity, Vec3(0, 0, 0.5f));
            EXPECT_EQ(p.params[1], 1.0f);
        }
    }
}

TEST_F(CarStep, DustTimersAdvanceOnceAFrameBeforeTheLevelStartsToo)
{
    rig.services.started = false;
    rig.Step();
    const float afterOne = rig.car->GetWheel(0).dustTimer;
    for (int i = 0; i < 4; ++i)
        rig.Step(false);
    EXPECT_EQ(rig.car->GetWheel(0).dustTimer, afterOne);
    rig.Step();
    EXPECT_GT(rig.car->GetWheel(0).dustTimer, afterOne);
}

TEST_F(CarStep, BoostPushesDrainsNitroAndThrowsSparks)
{
    rig.body.velocity = Vec3(40, 0, 0);
    rig.car->SetNitro(10);
    rig.car->SetBrake(true);
    const Vec3 torque = rig.Step();
    (void)torque;
    // At speed 40 with brake set and nitro in hand, the boost pushes 15000 × kStep along +x.
    EXPECT_NEAR(rig.body.controller->force.x, 15000 * CPPhysics::kStep, 1e-2f);
    EXPECT_EQ(rig.Count(rig.services.events, "play nitro.wav"), 1);
    // Nitro drains by 300 × 1/60 = 5 a step, so 10 runs out by the second step, and the boost ends
    // with it.
    EXPECT_NEAR(rig.car->GetNitro(), 10 - 300 / 60.0f, 1e-4f);
    for (int i = 0; i < 5; ++i)
        rig.Step();
    EXPECT_EQ(rig.car->GetNitro(), 0.0f);
    EXPECT_EQ(rig.car->GetBoost(), 0.0f);
    ASSERT_FALSE(rig.services.particles.empty());
    EXPECT_EQ(rig.services.particles[0].name, "iskra3");
}

TEST_F(CarStep, EngineSoundLoopsAndItsPitchFollowsSpeed)
{
    rig.Ground({0, 1, 2, 3});
    rig.body.velocity = Vec3(15, 0, 0);
    rig.Step();
    EXPECT_EQ(rig.Count(rig.services.events, "play jeep_main.wav loop"), 1);
    // The target pitch is speed × 0.033333335 + 0.5, so 15 gives 1.0. The pitch moves toward it by
    // 5 × dt of the gap per step.
    const float target = 15 * 0.033333335f + 0.5f;
    EXPECT_NEAR(rig.services.pitch, 1.0f + (target - 1.0f) * 5 / 60.0f, 1e-5f);

    // Long frames (a slow machine, a load) take the pitch to its target, never past it: it stays
    // between the targets whatever the speed does.
    g_DeltaTime = 2.0f;
    for (const float speed : {45.0f, 0.0f, 45.0f, 0.0f}) {
        rig.body.velocity = Vec3(speed, 0, 0);
        rig.Step();
        // With 2 s frames the step would be 5 × 2 = 10 times the gap, so the pitch lands on the
        // target. Speed 45 gives 2.0 and 0 gives 0.5; 2.0 is the cap.
        EXPECT_NEAR(rig.services.pitch, std::min(speed * 0.033333335f + 0.5f, 2.0f), 1e-5f) << speed;
    }
}

// A frame longer than a fifth of a second takes the pitch to its target and no further: the
// smoothing overshot by more each frame, and the pitch, beyond any frequency, swung out of range.
TEST_F(CarStep, ALongFrameTakesTheEnginePitchToItsTargetNeverPast)
{
    rig.Ground({0, 1, 2, 3});
    rig.body.velocity = Vec3(30, 0, 0);
    g_DeltaTime = 0.5f;
    rig.Step();
    // 5 × 0.5 = 2.5 times the gap would overshoot, so the pitch stops at 30 × 0.033333335 + 0.5 =
    // 1.5.
    EXPECT_NEAR(rig.services.pitch, 30 * 0.033333335f + 0.5f, 1e-5f);
}

TEST_F(CarStep, DebugLinesFollowTheDescription)
{
    CarRig debug("<physics debug=\"true\"/>");
    debug.Face(0);
    debug.Ground({0, 1});
    debug.Step();
    // One line for each of the two grounded wheels, both of the same colour value.
    EXPECT_EQ(debug.services.debugLines, (std::vector<uint32_t>{0xffff00ff, 0xffff00ff}));
}

TEST_F(CarStep, TunnelBodiesAreNotGround)
{
    FakeAnimatedBody tunnel;
    rig.services.tunnel = &tunnel;
    rig.Ground({0, 1, 2, 3});
    // Only wheel 0's contact is on the tunnel body, so only that wheel is off the ground.
    rig.Sensor(0, 4).hitAnimated = &tunnel;
    rig.Step();
    EXPECT_FALSE(rig.car->GetWheel(0).touching);
    EXPECT_TRUE(rig.car->GetWheel(1).touching);
}

} // namespace
