/*
 * Checks the weapons system against weapons files each test writes, with the fixture's recording
 * services standing in for the engine and the game. Each test starts the system, fires shots by
 * name, steps Update, then reads the live shots, each name's prototype list and what the services
 * recorded. Finished shots go back onto their name's list, so list sizes and pointer identity show
 * the pool's order. Some tests act from the draw callback to create or clear shots during Update's
 * walk, and a services class that builds owning models checks that shots free what they copy.
 */
#include <fstream>
#include <sstream>

#include "Core/FrameGlobals.h"
#include "Render/PRenderObject.h"
#include "WeaponsFixture.h"
#include "Weapons/PSimpleShot.h"
#include "Weapons/PSparksShot.h"

using namespace WeaponsTest;

namespace {

// A comment line, a simple shot that stays live, a sparks shot that finishes in its first Update,
// and a bracketed line whose brackets are dropped.
constexpr const char* kFile =
    "// shots\n"
    "flag simple flag.rdf;enemy;1;2;pole;none\n"
    "puff sparks spark;0;1;1;0;0;1;none\n"
    "[boom sparks spark;0;1;1;0;0;1;none]\n";

class WeaponsSystem : public WeaponsFixture {};

// Nothing is written to the folder, so Data/weapons.dat is absent when Start runs.
TEST_F(WeaponsSystem, MissingFileFailsStartAndLeavesNothingToFire)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(system->Start());
    // The message must appear on stderr even with no log set up.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Dravenmoor: Data/weapons.dat does not load: not found; no weapon fires\n")
        << "said on stderr with the log off";
    // After a failed start, firing by name makes nothing and leaves every list empty.
    Fire("puff");
    EXPECT_TRUE(system->GetLiveShots().empty());
    EXPECT_TRUE(system->GetPrototypeList("puff").empty());
}

TEST_F(WeaponsSystem, StartBuildsOnePrototypeALineKeyedByExactName)
{
    ASSERT_TRUE(StartWith(kFile));
    EXPECT_TRUE(system->IsStarted());
    ASSERT_EQ(system->GetPrototypeList("flag").size(), 1u);
    EXPECT_NE(dynamic_cast<CPSimpleShot*>(Listed("flag", 0)), nullptr);
    EXPECT_NE(dynamic_cast<CPSparksShot*>(Listed("puff", 0)), nullptr);
    // Bracketed lines lose their brackets; names are case-sensitive.
    EXPECT_EQ(system->GetPrototypeList("boom").size(), 1u);
    EXPECT_TRUE(system->GetPrototypeList("Puff").empty());
    EXPECT_EQ(Listed("flag", 0)->GetPrototypeName(), "flag");
}

// Tokens after the third join the parameter text with nothing between, so "a;b; c" is a, b, c.
struct SplitCase {
    const char* line;
    const char* particleType;
    int32_t count;
    float startSize;
    float lifetime;
    const char* soundFile;
};

TEST_F(WeaponsSystem, ParameterTextSplitsIntoGroups)
{
    const SplitCase cases[] = {
        {"p sparks spark;3;0.5;2;10;1;0.75;none", "spark", 3, 0.5f, 0.75f, "none"},
        {"p sparks spark;3; 0.5;2;10;1;0.75;none", "spark", 3, 0.5f, 0.75f, "none"},
        {"p sparks spark; 3; 0.5; 2; 10; 1; 0.75; none", "spark", 3, 0.5f, 0.75f, "none"},
        // The only group is also the kind's group 0.
        {"p sparks none", "none", 0, 0.0f, 0.0f, "none"},
        // Missing and malformed values read as empty and 0; the prototype is kept.
        {"p sparks", "", 0, 0.0f, 0.0f, ""},
        {"p sparks spark;x;y;2;10;1", "spark", 0, 0.0f, 0.0f, "1"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh system per case, so each Start reads only that case's one-line file; the
        // services are shared and their records add up across cases.
        CPWeaponsSystem local;
        UseServices(local, services);
        folder.Write("Data/weapons.dat", std::string(c.line) + "\n");
        ASSERT_TRUE(local.Start());
        ASSERT_EQ(local.GetPrototypeList("p").size(), 1u);
        auto* sparks = dynamic_cast<CPSparksShot*>(local.GetPrototypeList("p").front().Get());
        ASSERT_NE(sparks, nullptr);
        EXPECT_EQ(sparks->GetParticleType(), c.particleType);
        EXPECT_EQ(sparks->GetCount(), c.count);
        EXPECT_FLOAT_EQ(sparks->GetStartSize(), c.startSize);
        EXPECT_FLOAT_EQ(sparks->GetLifetime(), c.lifetime);
        EXPECT_EQ(sparks->GetSoundFile(), c.soundFile);
    }
}

TEST_F(WeaponsSystem, UnknownKindGetsAnEmptyEntryAndFiresNothing)
{
    // Each unknown kind is reported with its line number in the file.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(StartWith("odd laser a;none\n"
                          "puff sparks spark;0;1;1;0;0;1;none\n"
                          "puff lazer a;none\n"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Dravenmoor: Data/weapons.dat, line 1: the prototype \"odd\" has the unknown kind \"laser\"; it launches "
              "nothing\n"
              "Dravenmoor: Data/weapons.dat, line 3: the prototype \"puff\" has the unknown kind \"lazer\"; it launches "
              "nothing\n");
    EXPECT_TRUE(system->GetPrototypeList("odd").empty());
    // A bad second line leaves the name's good prototype alone.
    EXPECT_EQ(system->GetPrototypeList("puff").size(), 1u);
    for (int i = 0; i < 3; ++i) {
        Fire("odd");
        Fire("nobody");
    }
    EXPECT_TRUE(system->GetLiveShots().empty());
    // Kind names are matched as written: "Simple" builds nothing, though "simple" lines do.
    EXPECT_EQ(system->CreatePrototype("x", "Simple", "a;none").Get(), nullptr);
}

TEST_F(WeaponsSystem, FinishedShotIsReusedByTheNextRequest)
{
    ASSERT_TRUE(StartWith(kFile));
    Fire("puff");
    ASSERT_EQ(system->GetLiveShots().size(), 1u);
    CPShot* first = Live(0);
    // The live shot is a copy, so the prototype stays on the list untouched.
    EXPECT_NE(first, Listed("puff", 0)); // a copy, never the prototype

    system->Update();
    EXPECT_TRUE(system->GetLiveShots().empty());
    EXPECT_TRUE(services.drawn.empty()); // sparks finish before they are drawn
    // The finished copy joins the name's list after the prototype, giving [prototype, copy].
    ASSERT_EQ(system->GetPrototypeList("puff").size(), 2u);
    EXPECT_EQ(Listed("puff", 1), first);

    Fire("puff");
    // The next request takes the list's last entry, the pooled copy, so the list drops back to
    // one.
    EXPECT_EQ(Live(0), first);
    EXPECT_EQ(system->GetPrototypeList("puff").size(), 1u);
}

// Finished shots are pushed in live order (a, then b), and requests take from the back, so b comes
// out first and a second.
TEST_F(WeaponsSystem, PoolHandsOutTheLastFinishedFirst)
{
    ASSERT_TRUE(StartWith(kFile));
    Fire("puff");
    Fire("puff");
    CPShot* a = Live(0);
    CPShot* b = Live(1);
    system->Update();
    Fire("puff");
    Fire("puff");
    EXPECT_EQ(Live(0), b);
    EXPECT_EQ(Live(1), a);
}

// Two lines with one name give the list [first, second]; a request takes the last entry itself
// rather than copying it.
TEST_F(WeaponsSystem, NameOnTwoLinesHandsOutTheSecondPrototypeFirst)
{
    ASSERT_TRUE(StartWith("puff sparks spark;1;1;1;0;0;1;none\n"
                          "puff sparks spark;2;1;1;0;0;1;none\n"));
    ASSERT_EQ(system->GetPrototypeList("puff").size(), 2u);
    CPShot* second = Listed("puff", 1);
    Fire("puff");
    EXPECT_EQ(Live(0), second);
    // The second prototype has a count of 2, so firing it records two spawns.
    EXPECT_EQ(services.spawns.size(), 2u);
    ASSERT_EQ(system->GetPrototypeList("puff").size(), 1u);
    // With one entry left it is copied instead, adding the first line's single spawn: 3 in all.
    Fire("puff"); // now the first prototype is copied
    EXPECT_NE(Live(1), Listed("puff", 0));
    EXPECT_EQ(services.spawns.size(), 3u);
}

TEST_F(WeaponsSystem, SimpleShotsStayLiveAndDrawnUntilClear)
{
    ASSERT_TRUE(StartWith(kFile));
    Fire("puff");
    // The finished sparks copy now sits in the puff pool, making that list two long.
    system->Update(); // one finished sparks shot in the pool
    for (int i = 0; i < 3; ++i)
        Fire("flag");
    ASSERT_EQ(system->GetLiveShots().size(), 3u);
    EXPECT_NE(Live(0), Live(1));
    EXPECT_NE(Live(1), Live(2));

    for (int frame = 0; frame < 2; ++frame)
        system->Update();
    // Three live flags drawn over two frames: 3 × 2 = 6 draws.
    EXPECT_EQ(services.drawn.size(), 6u);
    EXPECT_EQ(system->GetLiveShots().size(), 3u);

    system->Clear();
    EXPECT_TRUE(system->GetLiveShots().empty());
    // One flag prototype plus the three cleared copies gives 4.
    EXPECT_EQ(system->GetPrototypeList("flag").size(), 4u); // cleared shots wait in their pool, not lost
    EXPECT_EQ(system->GetPrototypeList("puff").size(), 2u);
    Fire("flag");
    EXPECT_EQ(system->GetLiveShots().size(), 1u);
}

TEST_F(WeaponsSystem, ShotCreatedDuringTheWalkIsUpdatedInTheSameFrame)
{
    ASSERT_TRUE(StartWith(kFile));
    Fire("flag");
    // The callback clears itself first so it acts only on the first draw; otherwise every drawn
    // flag would fire again.
    services.onDraw = [this](CPGameObject*) {
        services.onDraw = nullptr;
        Fire("puff");
    };
    system->Update();
    // The sparks shot made while the flag was drawn has already finished and been pooled.
    EXPECT_EQ(system->GetLiveShots().size(), 1u);
    EXPECT_EQ(system->GetPrototypeList("puff").size(), 2u);
}

TEST_F(WeaponsSystem, ClearDuringTheWalkEndsItSafely)
{
    ASSERT_TRUE(StartWith(kFile));
    Fire("flag");
    Fire("flag");
    services.onDraw = [this](CPGameObject*) {
        services.onDraw = nullptr;
        // Clearing mid-walk stops the walk after the first flag's draw; the flag made next is only
        // drawn on the following frame, bringing the draws to 2.
        system->Clear();
        Fire("flag");
    };
    system->Update();
    EXPECT_EQ(services.drawn.size(), 1u);
    // Only the shot made after the clear is left, for the next frame.
    ASSERT_EQ(system->GetLiveShots().size(), 1u);
    system->Update();
    EXPECT_EQ(services.drawn.size(), 2u);
}

TEST_F(WeaponsSystem, SampleFileDefinesEveryPrototypeItNames)
{
    // The sample file shipped with the sources, read byte for byte.
    std::ifstream sample(DM_SOURCE_DIR "/data/Data/weapons.dat", std::ios::binary);
    ASSERT_TRUE(sample);
    std::ostringstream text;
    text << sample.rdbuf();
    ASSERT_TRUE(StartWith(text.str()));
    // Those the game asks for by name: the guns' tracers, the lightning's and pick-ups' sparks,
    // the super weapon's flash.
    for (const char* name : {"marker", "sparks4", "sparks4red", "rocket_exp4", "trasser11", "trasser12", "trasser13",
                             "trasser21", "trasser22", "trasser23", "sparks", "sparks4_remont", "sparks4_gloom", "super"})
        EXPECT_EQ(system->GetPrototypeList(name).size(), 1u) << name;
}

// Models as the loader builds them: a new tree each time, whose nodes own their visuals.
class ModelServices : public RecordingServices {
public:
    CPSmartPointer<CPGameObject> LoadRenderObject(const std::string& name, int32_t layerBase) override
    {
        // The recorder's tree gets a child, and both nodes are given a mesh visual built on the
        // node, so each copy has visuals and nodes of its own to free.
        CPSmartPointer<CPGameObject> model = RecordingServices::LoadRenderObject(name, layerBase);
        auto* part = new CPGameObject("part");
        for (CPGameObject* node : {model.Get(), part}) {
            node->SetVisualType(CPGameObject::kVisualMesh);
            node->SetVisual(new CPRenderObject(node));
        }
        model->AddChild(part);
        return model;
    }
};

// A shot that shows a model owns the copy it made (visual and nodes); the loaded tree was only its
// template. Every kind that copies a model, fired, run, cleared: the system leaves nothing behind.
TEST(WeaponsSystemModels, ShotsFreeTheModelsTheyCopy)
{
    TempDataFolder folder;
    folder.Write("Data/weapons.dat", "flag simple flag.rdf;enemy;1;2;pole;none\n"
                                     "cash bonus coin;in;out;got;30;money;none\n"
                                     "emp1 emp blast;2;1,0.5,0;10;1;none\n"
                                     "mine1 mine boom;1;timer;none\n"
                                     "chunk gib rock.rdf;0.5;smoke;0.25\n"
                                     "r rocket rocket.rdf;player;10;25;boom;smoke;0.5;2;none\n"
                                     "gibs g_explosion a,b;fire.tga;;label;1;2;3;4;4;10;2;3;0.5;1;1,0.5,0.25;"
                                     "fire;2;smoke;1;scorch;none\n");
    // A count of live objects taken before anything is built; matching it at the end means all the
    // test made was freed.
    const size_t before = IPMMObject::GetLiveCount();
    {
        ModelServices services;
        CPWeaponsSystem system;
        UseServices(system, services);
        ASSERT_TRUE(system.Start());
        const Vec3 at(0.0f, 0.0f, 1.0f);
        const Vec3 up(0.0f, 0.0f, 1.0f);
        // The second round fires again, this time drawing on the shots the first round left
        // pooled.
        for (int round = 0; round < 2; ++round) {
            for (const char* name : {"flag", "cash", "emp1", "mine1", "chunk", "r", "gibs"})
                system.CreateShot(name, &at, &up, -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
            // Three frames of 0.1 s each move the timed kinds along; the global is put back to 0
            // before the next round fires.
            g_DeltaTime = 0.1f;
            for (int frame = 0; frame < 3; ++frame)
                system.Update();
            g_DeltaTime = 0.0f;
        }
        // At least seven model loads are expected, as many as the names fired in a round.
        EXPECT_GE(services.loaded.size(), 7u);
        system.Clear();
    }
    // The scope has ended by now, so the services and the system are already destroyed when the
    // count is compared.
    EXPECT_EQ(IPMMObject::GetLiveCount(), before);
}

} // namespace
