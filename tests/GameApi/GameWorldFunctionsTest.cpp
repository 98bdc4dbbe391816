/*
 * Drives the game-world script functions through the fixture's Lua state and reads back results,
 * stderr lines and queued script commands. Inputs cover having no level, handles that name nothing
 * live, numbers out of range and file names that leave the levels folder. The constructor writes
 * two looping scripts, main and gamemenu, and loads them as the script list, so functions that
 * queue commands find them. Make builds objects that the fixture owns and binds them to Lua
 * globals. Queued reads a script's queue back oldest first. The destructor clears the bonus list
 * and deletes each tree, then resets the time scale and frame time so nothing carries into the
 * next test.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Core/FrameGlobals.h"
#include "Fixtures/AddressReuse.h"
#include "Fixtures/GameObjectTrees.h"
#include "Game/PGameServices.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "GameApiFixture.h"
#include "Platform/System.h"
#include "Script/ScriptArgs.h"

// The game-world functions as scripts call them: what they give without a level, for handles that
// name nothing live, for numbers out of range, for missing required strings and for file names
// that leave their folder, and what they do to vehicles, the bonus list and the race state.
namespace {

using Results = std::vector<std::string>;

class GameWorldFunctionsTest : public ::testing::Test, public GameApiFixture {
protected:
    GameWorldFunctionsTest()
    {
        for (const char* name : {"main", "gamemenu"})
            folder.Write(std::string("Data/Scripts/") + name + ".lua", "while true do Update() end");
        // The list names main and gamemenu as t_system scripts, and Queued looks the scripts up by
        // these names.
        LoadScriptList("main t_system main\r\ngamemenu t_system\r\n");
        data.m_coeff2 = 1.0f;
    }
    ~GameWorldFunctionsTest() override
    {
        // The bonus list holds objects added by AddBonus, and it is emptied before those objects
        // are deleted below.
        data.m_bonuses.clear();
        for (CPGameObject* tree : m_trees)
            DeleteTree(tree);
        // g_TimeScale and g_DeltaTime are globals. A test that calls SetTemp or advances time
        // would otherwise change the ones after it.
        g_TimeScale = 1.0f;
        g_DeltaTime = 0.0f;
    }

    // A vehicle (or plain object) owned by the test, named by a Lua global.
    template <class T = CPPlayer>
    T* Make(const char* global)
    {
        T* object = nullptr;
        // CPPlayer is built without a name. Other types take the global's name as their object
        // name, which GetName and FindObject then see.
        if constexpr (std::is_same_v<T, CPPlayer>)
            object = new CPPlayer();
        else
            object = new T(global);
        // m_trees owns the object. The Lua global only holds a handle to it.
        m_trees.push_back(object);
        SetGlobal(global, object);
        return object;
    }
    void SetGlobal(const char* global, const IPMMObject* object)
    {
        ScriptArgs::PushObject(script->GetState(), object);
        lua_setglobal(script->GetState(), global);
    }
    // Commands queued for a script, oldest first.
    std::vector<std::string> Queued(const char* name) const
    {
        CPSmartPointer<CPLuaScript> queued;
        manager.GetScript(name, queued);
        std::vector<std::string> out;
        // The queue is walked from its end so that the oldest command comes first, which the
        // expected lists rely on.
        for (auto it = queued->GetQueue().rbegin(); it != queued->GetQueue().rend(); ++it)
            out.push_back(it->name);
        return out;
    }

    CPGameServices services;
    std::vector<CPGameObject*> m_trees;
};

TEST_F(GameWorldFunctionsTest, WithoutALevelEachFunctionGivesItsNothingResult)
{
    // With no level, some functions return nothing at all and others return fixed zeros or a
    // default: IsDead gives true, GetSplineLineCount gives 1, and CrossPlayerRay gives false with
    // a normal of (0, 0, 1).
    const struct {
        const char* call;
        Results expected;
    } cases[] = {
        {"return GetPlayerPosition()", {"0", "0", "0"}},
        {"return GetPlayerDirection()", {}},
        {"return GetPlayerDamage()", {}},
        {"return GetPlayerMass()", {}},
        {"return IsPlayerMoveForward()", {}},
        {"return IsPlayerDead('volk_t')", {}},
        {"return IsDead()", {"true"}},
        {"return GetPlayerSpeed()", {"0"}},
        {"return ActivateAbilities()", {}},
        {"return CrossPlayerRay(0, 0, 0, 0, 0, 2)", {"false", "0", "0", "1"}},
        {"return IsRaceStarted()", {}},
        {"return GetMedalTime(1)", {"0"}},
        {"return GetLevelSize()", {"0", "0"}},
        {"return GetCameraZAngle()", {}},
        {"return GetCameraPlayer()", {}},
        {"return GetFov1()", {}},
        {"return GetCameraPositions()", {"0", "0", "0", "0", "0", "0"}},
        {"return GetSplineLineCount()", {"1"}},
        {"return GetSplineLinePoint(3)", {"0", "0", "0"}},
        {"return GetClosestLineCenter(0, 0, 0, 0)", {}},
        {"return GetPlayerSplineAngle(true)", {}},
        {"return GetAIPositions()", {}},
        {"return GetAIDamage('volk_t')", {}},
        {"return GetAICount()", {"0"}},
        {"return IsDarkLeft(), IsLightLeft()", {"0", "0"}},
        {"return GetHelthBarCoord(nil)", {}},
        {"return GetNearestQuorrelPlayer(0, 0, 0, true)", {}},
        {"return GetEnemyType(1, true)", {"''", "false", "0", "0"}},
        {"return IsEnemySourceNear(true, '1')", {"false"}},
        {"return GetPositionForEnemy('a', 1, 'b', 5, 5)", {"false", "0", "0"}},
        {"return UpdateTrasser(nil)", {"-1"}},
        {"return CheckVisible(nil)", {"false"}},
        {"Shot('rocket', nil, 0, 0, 0) SmartBomb() CheckIntersection(0, 0, 0, 100) SetBonus(0, 0, 0)", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.call), c.expected) << c.call;
}

// "stale" names a vehicle that is gone while a new vehicle stands at its address, as a release
// build's allocator arranges at once: the calls must not reach the new one.
TEST_F(GameWorldFunctionsTest, HandlesThatNameNothingLiveGiveNothingAndALine)
{
    SameAddress<CPPlayer> room;
    SetGlobal("stale", room.Make());
    CPPlayer* fresh = room.Make();
    // fresh is moved to (1, 2, 3) so that a call that reached it through the stale handle would
    // show in the damage and position checked after the rows.
    fresh->SetPositionRecursive(Vec3(1.0f, 2.0f, 3.0f));
    Make<CPGameObject>("plain");
    const struct {
        const char* call;
        Results expected;
    } cases[] = {
        {"return DamagePlayer(madeUp, 5)", {"true"}},
        {"return DamagePlayer(stale, 5)", {"true"}},
        {"return DamagePlayer(plain, 5)", {"true"}},
        {"return IsInGloom(stale)", {"false"}},
        {"return GetPosition(madeUp)", {"0", "0", "0"}},
        {"return GetBBoxInfo(stale)", {"0", "0", "0", "0", "0", "0", "0", "0", "0"}},
        {"return ActivateAbilitiesAI(madeUp)", {"0"}},
        {"return GetPlayerDirectionAI(stale)", {"0", "0", "0"}},
        {"return GetPlayerSpeedAI(plain)", {"0"}},
        {"return UpdateTrasser(madeUp)", {"-1"}},
        {"return IsRigid(stale)", {"false"}},
        {"return GetObjectSpeed(madeUp)", {"0"}},
        {"SetShot(stale, true) SetNextWeapon(madeUp) Spawn(stale) KillPlayer(madeUp) ThrowPlayer(stale)", {}},
        {"SetPosition(madeUp, 1, 2, 3) SetRotation(stale, 1, 0, 0) StopScript(madeUp) AddBonus(stale, 1)", {}},
    };
    for (const auto& c : cases) {
        lua_State* state = script->GetState();
        ScriptArgs::PushHandle(state, -123456);  // ids are never negative
        lua_setglobal(state, "madeUp");
        testing::internal::CaptureStderr();
        EXPECT_EQ(Eval(c.call), c.expected) << c.call;
        const std::string said = testing::internal::GetCapturedStderr();
        // Each row must give its nothing result and also print an "is not a live" line. A call
        // that returned the right values silently fails here.
        EXPECT_NE(said.find("is not a live"), std::string::npos) << c.call << ": " << said;
    }
    // Across all rows, AddBonus with a stale handle added nothing, and fresh took no damage and
    // stayed where it was.
    EXPECT_EQ(Eval1("return GetBonusesCount()"), "0");
    EXPECT_EQ(fresh->GetDamage(), 0.0f);
    EXPECT_EQ(fresh->GetPosition().x, 1.0f);
    SetGlobal("fresh", fresh);
    testing::internal::CaptureStderr();
    // Calls are told apart by handle, not by address: fresh's own handle reaches it and prints
    // nothing.
    EXPECT_EQ(Eval("return GetPosition(fresh)"), (Results{"1", "2", "3"})) << "the new vehicle's own handle works";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(GameWorldFunctionsTest, NumbersSaturate)
{
    // GetFormattedTime splits seconds into minutes, seconds and hundredths: 61.5 gives 1, 1, 50.
    // 3600 gives 60 minutes, since minutes do not roll into hours. Integer settings clamp to the
    // int range with NaN as 0, and float settings clamp to the float maximum, so 1/0 reads
    // 3.402823466e+38.
    const struct {
        const char* call;
        Results expected;
    } cases[] = {
        {"return GetFormattedTime(61.5)", {"1", "1", "50"}},
        {"return GetFormattedTime(3600)", {"60", "0", "0"}},
        {"return GetFormattedTime(59.5)", {"0", "59", "50"}},
        {"return GetFormattedTime(0/0)", {"0", "0", "0"}},
        {"SetNumRounds(0/0) return GetRoundsNumber()", {"0"}},
        {"SetNumRounds(1e300) return GetRoundsNumber()", {"2147483647"}},
        {"SetNumRounds(-1/0) return GetRoundsNumber()", {"-2147483648"}},
        {"SetRoundTime(0/0) return GetRoundTime()", {"0"}},
        {"SetRoundTime(-1e300) return GetRoundTime()", {"-3.402823466e+38"}},
        {"SetTemp(1/0) return GetTemp()", {"3.402823466e+38"}},
        {"SetPlayerMana('12') return GetPlayerMana()", {"12"}},
        {"SetPlayerMana(7.9) return GetPlayerMana()", {"7"}},
        {"SetPlayerType(0)", {}},
        {"return GetSplineLinePoint(1e300)", {"0", "0", "0"}},
        {"return GetCheckPointInfo(1e300)", {"0", "0", "0", "0"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.call), c.expected) << c.call;
    // SetPlayerType reads a truth value: the true 0 stored 10, and nil below stores 9.
    EXPECT_EQ(data.m_playerType, 10);  // 0 is true in Lua
    EXPECT_EQ(Eval("SetPlayerType(nil)"), Results{});
    EXPECT_EQ(data.m_playerType, 9);
    // The top of the range: three numbers, no overflow on the way (the sanitizer watches).
    EXPECT_EQ(Eval("return GetFormattedTime(1e300)").size(), 3u);
}

TEST_F(GameWorldFunctionsTest, RoundsTableSplitsEachRoundAndMarksTheRoundsReached)
{
    // Three rounds are set, with round 2 left at 0. The flat table holds 40 slots, four per round:
    // minutes, seconds, hundredths and a reached flag. Round 1 reads 1, 1, 50, true and round 3
    // reads 0, 59, 25, true. Round 4's flag at t[16] and the last slot at t[40] are false, since
    // only three rounds count.
    data.m_roundTimes.roundCount = 3;
    data.m_roundTimes.times[0] = 61.5f;
    data.m_roundTimes.times[2] = 59.25f;
    const Results results = Eval("local n, t = UpdateRoundsTime() return n, #t, t[1], t[2], t[3], t[4], "
                                 "t[9], t[10], t[11], t[12], t[16], t[40]");
    EXPECT_EQ(results, (Results{"40", "40", "1", "1", "50", "true", "0", "59", "25", "true", "false", "false"}));
}

TEST_F(GameWorldFunctionsTest, MissingRequiredStringsEndTheScriptWithTheArgumentError)
{
    Make("car");
    // Each call gives nil, an object, a table or nothing where a name is required, and ends in
    // Lua's argument error.
    for (const char* call : {"Shot(nil, car, 0, 0, 0)", "FindObject(car)", "SetCurrentWeapon(car, nil)",
                             "GetEnemyData()", "FindObject(car, {})"}) {
        EXPECT_EQ(Eval(call), Results{"error"}) << call;
        EXPECT_NE(lastError.find("string expected, got"), std::string::npos) << call << ": " << lastError;
    }
    // A number stands in for the required string, so GetEnemyData(5) returns its empty row instead
    // of an error.
    EXPECT_EQ(Eval("return GetEnemyData(5)"), (Results{"0", "''", "0", "''", "''"}));
}

TEST_F(GameWorldFunctionsTest, FileNamesThatLeaveTheirFolderAreRefused)
{
    // The source tree's mission file is copied to Levels and to Levels/sub. Loads inside the
    // folder then succeed, and the checkpoint count shows whether a refused load changed anything.
    std::ifstream mission(std::filesystem::path(DM_SOURCE_DIR) / "data/Data/Levels/mission1.txt", std::ios::binary);
    std::stringstream text;
    text << mission.rdbuf();
    folder.Write("Data/Levels/mission1.txt", text.str());
    folder.Write("Data/Levels/sub/mission2.txt", text.str());
    ASSERT_EQ(Eval("LoadMissionInfo('mission1.txt')"), Results{});
    const std::string loaded = Eval1("return GetCheckPointsCount()");
    ASSERT_NE(loaded, "0");
    // These names climb out with .., are absolute, start with backslashes or carry a drive prefix.
    // Each must print a "refused" line and leave the loaded checkpoints as they were.
    for (const char* name : {"../Levels/mission1.txt", "/etc/passwd", "\\\\Levels\\\\mission1.txt", "C:mission1.txt",
                             "sub/../../x.txt"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Eval(std::string("LoadMissionInfo('") + name + "')"), Results{});
        EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos) << name;
        EXPECT_EQ(Eval1("return GetCheckPointsCount()"), loaded) << name;
    }
    // A name in a folder below the levels folder stays inside it.
    EXPECT_EQ(Eval("LoadMissionInfo('sub/mission2.txt')"), Results{});
    EXPECT_EQ(Eval1("return GetCheckPointsCount()"), loaded);
    testing::internal::CaptureStderr();
    // CreateArrow refuses a climbing path the same way and returns the empty handle that
    // StringToPointer('0') makes.
    EXPECT_EQ(Eval1("return CreateArrow('../arrow.rdf', 0) == StringToPointer('0')"), "true");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
}

TEST_F(GameWorldFunctionsTest, DamageReportsCriticalAndDeathOnce)
{
    CPPlayer* car = Make("car");
    // Starting at 78 damage, a hit of 5 queues say_critical and returns true. A hit of 30 empties
    // the life, returns false and queues player_dead.
    car->SetDamage(78.0f);
    EXPECT_EQ(Eval1("return DamagePlayer(car, 5)"), "true");
    EXPECT_EQ(Queued("main"), (std::vector<std::string>{"say_critical"}));
    EXPECT_EQ(Eval1("return DamagePlayer(car, 30)"), "false");
    EXPECT_EQ(car->GetLife(), 0.0f);
    // A hit on a dead vehicle also returns false but queues no second player_dead. Each of the
    // three hits queued update_game_interface on gamemenu, and a nil vehicle returns true.
    EXPECT_EQ(Eval1("return DamagePlayer(car, 1)"), "false");
    EXPECT_EQ(Queued("main"), (std::vector<std::string>{"say_critical", "player_dead"}));
    EXPECT_EQ(Queued("gamemenu"),
              (std::vector<std::string>{"update_game_interface", "update_game_interface", "update_game_interface"}));
    EXPECT_EQ(Eval1("return DamagePlayer(nil, 1)"), "true");
}

// What GetPlayerDamage and GetAIDamage read: every hit on the vehicle or on a node of its model adds
// to its damage, up to 100; amounts that are not positive change nothing.
TEST_F(GameWorldFunctionsTest, HitsOnAVehicleOrItsModelRaiseItsDamage)
{
    CPPlayer* car = Make("car");
    // body and mirror hang below car, so a hit on either node is counted in the car's damage.
    auto* body = new CPGameObject("body");
    car->AddChild(body);
    auto* mirror = new CPGameObject("mirror");
    body->AddChild(mirror);
    const Vec3 at(0.0f, 0.0f, 0.0f);
    // These rows trace the sum: 7, 3 and 2.5 make 12.5. -5, NaN and 0 leave it unchanged, 500
    // clamps it to 100, and a further 1 keeps it at 100.
    const struct {
        CPGameObject* hit;
        float amount;
        float damage;  // afterwards
    } hits[] = {
        {car, 7.0f, 7.0f},    {body, 3.0f, 10.0f},  {mirror, 2.5f, 12.5f},  {car, -5.0f, 12.5f},
        {body, NAN, 12.5f},   {car, 0.0f, 12.5f},   {mirror, 500.0f, 100.0f}, {car, 1.0f, 100.0f},
    };
    for (const auto& h : hits) {
        services.DamageObject(h.hit, at, at, h.amount, nullptr, false);
        EXPECT_EQ(car->GetDamage(), h.damage) << h.hit->GetName() << " " << h.amount;
    }
    // A null target is passed too; the test only needs the call to return.
    services.DamageObject(nullptr, at, at, 5.0f, nullptr, false);
}

TEST_F(GameWorldFunctionsTest, WeaponSlotsStepOverEmptyNamesAndTheTriggerNeedsASlot)
{
    CPPlayer* car = Make("car");
    // Only weapon2 has a name, so slot 1 is the one named slot. With the slot at -1, SetShot
    // leaves the trigger off.
    data.m_committedSetup.weapon2 = "lgun";
    car->SetWeaponSlot(-1);
    EXPECT_EQ(Eval("SetShot(car, true)"), Results{});
    EXPECT_FALSE(car->GetTrigger());
    const struct {
        const char* call;
        int32_t slot;
    } steps[] = {{"SetNextWeapon(car)", 1}, {"SetNextWeapon(car)", 1}, {"SetPrevWeapon(car)", 1}};
    for (const auto& s : steps) {
        EXPECT_EQ(Eval(s.call), Results{});
        EXPECT_EQ(car->GetWeaponSlot(), s.slot) << s.call;
    }
    data.m_committedSetup.weapon2.clear();
    // With no named slot left, stepping gives -1.
    EXPECT_EQ(Eval("SetPrevWeapon(car)"), Results{});
    EXPECT_EQ(car->GetWeaponSlot(), -1);

    auto* barrel = new CPGameObject("hmgun");
    car->AddChild(barrel);
    // SetCurrentWeapon takes a child of the car with that name as the weapon model, and an unknown
    // name leaves none.
    EXPECT_EQ(Eval("SetCurrentWeapon(car, 'hmgun')"), Results{});
    EXPECT_EQ(car->GetWeaponModel(), barrel);
    EXPECT_EQ(Eval("SetCurrentWeapon(car, 'missing')"), Results{});
    EXPECT_EQ(car->GetWeaponModel(), nullptr);

    // A name of the shop's weapons table picks the object alone too: the weapon of the slot, its
    // kind and the model's visibility stay.
    data.m_weapons.items["gauss"] = SPWeaponItem{};
    auto* gauss = new CPGameObject("gauss");
    gauss->SetVisible(false);
    car->AddChild(gauss);
    const std::string weapon = car->GetWeaponName();
    const EWeaponKind kind = car->GetWeaponKind();
    EXPECT_EQ(Eval("SetCurrentWeapon(car, 'gauss')"), Results{});
    EXPECT_EQ(car->GetWeaponModel(), gauss);
    EXPECT_FALSE(gauss->IsVisible());
    EXPECT_EQ(car->GetWeaponName(), weapon);
    EXPECT_EQ(car->GetWeaponKind(), kind);
    EXPECT_EQ(car->GetWeaponSlot(), -1);
}

TEST_F(GameWorldFunctionsTest, BonusListKeepsOrderAndErasesTheFirstEntryOnly)
{
    Make<CPGameObject>("a");
    Make<CPGameObject>("b");
    // The value 2.9 reads back as 2. EraseBonus(a) then drops a's first entry, the one worth 1,
    // and keeps its later entry worth 3 behind b.
    EXPECT_EQ(Eval("AddBonus(a, 1) AddBonus(b, 2.9) AddBonus(a, 3)"), Results{});
    EXPECT_EQ(Eval1("return GetBonusesCount()"), "3");
    EXPECT_EQ(Eval("EraseBonus(a) local t = GetBonusList() "
                   "return #t, t[1][1] == b, t[1][2], t[2][1] == a, t[2][2]"),
              (Results{"2", "true", "2", "true", "3"}));
    EXPECT_EQ(Eval("ClearBonuses() return GetBonusesCount(), #GetBonusList()"), (Results{"0", "0"}));
}

TEST_F(GameWorldFunctionsTest, FindObjectGivesAnEmptyHandleThatIsNotNil)
{
    CPGameObject* root = Make<CPGameObject>("root");
    root->AddChild(new CPGameObject("wheel"));
    // The found wheel reads the origin. A missing name gives a handle that is not nil but equals
    // StringToPointer('0').
    EXPECT_EQ(Eval("local w = FindObject(root, 'wheel') return GetPosition(w)"), (Results{"0", "0", "0"}));
    EXPECT_EQ(Eval("local m = FindObject(root, 'missing') return m ~= nil, m == StringToPointer('0')"),
              (Results{"true", "true"}));
    EXPECT_EQ(Eval("SetPosition(root, 1, 2, 3) SetRotation(root, 0, 0, 1.5707964) return GetPosition(root)"),
              (Results{"1", "2", "3"}));
    // The rotation carries the x axis onto the y axis. The sign is not checked, only that x goes
    // to 0 and |y| to 1.
    const Vec3 x = Vec3TransformNormal(Vec3(1.0f, 0.0f, 0.0f), MatRotationQuat(root->GetRotation()));
    EXPECT_NEAR(x.x, 0.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(x.y), 1.0f, 1e-6f);
}

// A level that was made but never loaded: its race state, camera and light are there.
TEST_F(GameWorldFunctionsTest, RaceStateAndLightOfALevel)
{
    CPLevel& level = services.NewLevel();
    // The level is made but not loaded. SetExtent sets the size that GetLevelSize returns.
    level.SetExtent(400.0f, 300.0f);
    data.m_coeff4 = 0.5f;
    const struct {
        const char* call;
        Results expected;
    } cases[] = {
        {"SetMedalTimes(60, 90, 1e300) return GetMedalTime(0), GetMedalTime(2), GetMedalTime(3)",
         {"60", "3.402823466e+38", "0"}},
        {"SetUpdateTime(0) return IsRaceStarted()", {"true"}},
        {"SetUpdateTime(nil) return IsRaceStarted()", {"false"}},
        {"return GetLevelSize()", {"400", "300"}},
        {"SetLight(1, 0.5, 0.25, 1, 0, 0, 0, 1, 0.1, 0.2, 0.3, 1, 0, 0, -1) return GetLight()",
         {"1", "0.5", "0.25", "1", "0", "0", "0", "1", "0.1000000015", "0.200000003", "0.3000000119", "1", "0", "0",
          "-1"}},
        {"ShowCheckPoint() ChangeCheckpointPosition(1, 2)", {}},
        {"return IsPlayerMovingBackwards(), IsDead()", {"false", "true"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.call), c.expected) << c.call;
    EXPECT_EQ(Eval("SetLevelTime(100)"), Results{});
    // The time left is the given time times data.m_coeff4: 100 × 0.5 = 50.
    EXPECT_EQ(level.Race().GetTimeLeft(), 50.0f);

    // The orbit draws its direction and pitch only when the mode changes, from the looks' numbers.
    Platform::SeedVisualRand(7);
    // From the same seed, the test takes the draws that SetCamera should use: the first draw's
    // parity gives the orbit's direction, the second is skipped, and the third must be the next
    // draw afterwards. So the two SetCamera calls take exactly two draws between them.
    const int first = Platform::VisualRand() % 2;
    Platform::VisualRand();
    const int third = Platform::VisualRand();
    Platform::SeedVisualRand(7);
    EXPECT_EQ(Eval("SetCamera(true) SetCamera(true)"), Results{});
    EXPECT_TRUE(level.Chase().IsOrbiting());
    EXPECT_EQ(level.Chase().GetOrbitRate(), first == 1 ? 1.0f : -1.0f);
    EXPECT_EQ(Platform::VisualRand(), third);
    EXPECT_TRUE(Queued("main").empty());  // no checkpoint to show
}

} // namespace

namespace {

TEST_F(GameWorldFunctionsTest, VehicleArgumentFunctionsActOnTheVehicleGiven)
{
    CPPlayer* car = Make("car");
    // After a quarter turn about z, the rounded direction from GetPlayerDirectionAI is (1, 0, 0).
    car->SetRotationRecursive(QuatRotationAxis(Vec3(0.0f, 0.0f, 1.0f), 1.5707964f));
    car->UpdateMatrices();
    const struct {
        const char* call;
        Results expected;
    } cases[] = {
        {"SetAbilitiesCountAI(car, 3.9) return ActivateAbilitiesAI(car)", {"3"}},
        {"SetAbilitiesCountAI(car, 1e300) return ActivateAbilitiesAI(car)", {"2147483647"}},
        {"local x, y, z = GetPlayerDirectionAI(car) return math.floor(x + 0.5), math.floor(y + 0.5), z", {"1", "0", "0"}},
        {"return GetPlayerSpeedAI(car), IsInGloom(car), IsRigid(car)", {"0", "false", "false"}},
        {"PlayerNitroAI(car, 3) PlayerNitroAI(car, 3, 1) ThrowPlayer(car) Jump(car, 0, 0, 10)", {}},
        {"SetTimeBonus(car)", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.call), c.expected) << c.call;
    // The calls above leave the car's respawn block timer at 4.
    EXPECT_EQ(car->GetRespawnBlockTimer(), 4.0f);
}

} // namespace
