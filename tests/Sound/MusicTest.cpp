/*
 * Tests the music task CPMusic against a FakePlayer that each test drives by hand. The task gets
 * the player from a factory lambda that also stores a raw pointer to it in m_player, and a
 * script-command hook appends every command the task sends to m_commands. Each test loads a track
 * with Play, advances frames with Update through Frames, then checks what the fake recorded (runs,
 * rewinds, position, volume) and which commands reached scripts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/PConfigManager.h"
#include "Fixtures/TempDir.h"
#include "Sound/PMusic.h"

using Platform::MusicEvent;
using Platform::MusicState;

namespace {

// Stands in for the decoder: the test decides when the stream ends.
class FakePlayer : public Platform::IMusicPlayer {
public:
    // Only records the path, so a test can check which file the task asked for.
    int32_t RenderFile(const std::string& hostPath) override
    {
        path = hostPath;
        return 0;
    }
    // Counts every call, failed ones too, so a test can tell whether the task retries.
    int32_t Run() override
    {
        ++runs;
        if (failRun)
            return -1;
        running = true;
        return 0;
    }
    int32_t Stop() override
    {
        running = false;
        return 0;
    }
    // Counted even when failSetPosition makes it fail, in which case position is left where it
    // was.
    int32_t SetPosition(double seconds) override
    {
        ++setPositionCalls;
        if (failSetPosition)
            return -1;
        position = seconds;
        return 0;
    }
    // The state depends only on running, so after ReachEnd the player still reports Running until
    // the task stops it.
    int32_t GetState(MusicState& state) override
    {
        state = running ? MusicState::Running : MusicState::Stopped;
        return 0;
    }
    int32_t SetVolume(int32_t hundredthsOfDb) override
    {
        volume = hundredthsOfDb;
        return 0;
    }
    // Clearing ended means one ReachEnd yields exactly one Complete event, however often the task
    // polls.
    bool TakeEvent(MusicEvent& event) override
    {
        if (!ended)
            return false;
        ended = false;
        event = MusicEvent::Complete;
        return true;
    }

    // The stream ends: the player still says running, and reports the end once.
    void ReachEnd() { ended = true; position = 99.0; }

    std::string path;
    int runs = 0;
    int setPositionCalls = 0;
    bool failSetPosition = false;
    bool failRun = false;
    bool running = false;
    bool ended = false;
    double position = 0.0;
    // Starts at 1, a value none of the volume cases expects, so an unchanged volume shows up as a
    // failure.
    int32_t volume = 1;
};

// One call to the script-command hook; defaulted equality lets a whole vector of them be compared
// at once.
struct Command {
    std::string script;
    std::string command;
    std::string params;
    bool operator==(const Command&) const = default;
};

class MusicTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The files only have to exist so that Play finds them under Data/Music; the fake never
        // reads them.
        m_folder.Write("Data/Music/theme.ogg", "not decoded by the fake");
        m_folder.Write("Data/Music/other.ogg", "not decoded by the fake");
        CPMusic::SetScriptCommandHook([this](const std::string& s, const std::string& c, const std::string& p) {
            m_commands.push_back({s, c, p});
        });
        // m_player is overwritten each time the factory runs and points into a player the task
        // owns, so it is only usable while m_music lives.
        m_music = std::make_unique<CPMusic>([this] {
            auto player = std::make_unique<FakePlayer>();
            m_player = player.get();
            return player;
        });
    }
    void TearDown() override
    {
        m_music.reset();
        // The hook captures this, so it is cleared to keep a later CPMusic from calling into a
        // destroyed fixture.
        CPMusic::SetScriptCommandHook(nullptr);
    }

    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            m_music->Update();
    }

    TempDataFolder m_folder;
    std::vector<Command> m_commands;
    FakePlayer* m_player = nullptr;
    std::unique_ptr<CPMusic> m_music;
};

} // namespace

TEST_F(MusicTask, TrackPlayedOnceTellsMainOnceWhenItEnds)
{
    ASSERT_EQ(m_music->Play("theme.ogg", false), 0);
    EXPECT_NE(m_player->path.find("theme.ogg"), std::string::npos);
    EXPECT_TRUE(m_music->Start());
    Frames(3);
    EXPECT_TRUE(m_commands.empty());

    // The next Update takes the Complete event, and for a non-looping track it stops, rewinds to
    // 0, unloads and sends stop_music to main with the track name.
    m_player->ReachEnd();
    Frames(1);
    EXPECT_EQ(m_commands, (std::vector<Command>{{"main", "stop_music", "theme.ogg"}}));
    EXPECT_FALSE(m_player->running);
    EXPECT_EQ(m_player->position, 0.0);
    EXPECT_FALSE(m_music->IsLoaded());
    // The end is reported only once, so later frames add no command, and the name survives the
    // unload.
    Frames(5);
    EXPECT_EQ(m_commands.size(), 1u);
    EXPECT_EQ(m_music->GetName(), "theme.ogg");
}

TEST_F(MusicTask, LoopingTrackStartsAtTheNextUpdateAndRestartsForEver)
{
    ASSERT_EQ(m_music->Play("theme.ogg", true), 0);
    // Looping play waits for the next Update to run the player.
    EXPECT_EQ(m_player->runs, 0) << "loading does not start the track";
    Frames(1);
    EXPECT_EQ(m_player->runs, 1);
    // Each end rewinds to 0 and runs again, so runs counts laps 2, 3 and 4, and looping sends
    // scripts nothing.
    for (int lap = 2; lap <= 4; ++lap) {
        m_player->ReachEnd();
        Frames(1);
        EXPECT_EQ(m_player->runs, lap);
        EXPECT_EQ(m_player->position, 0.0);
        EXPECT_TRUE(m_player->running);
    }
    EXPECT_TRUE(m_commands.empty());
}

// A track that decoded to nothing could not be rewound, and the task retried it every frame.
TEST_F(MusicTask, TrackThatCannotRestartIsStoppedOnce)
{
    // The same fixture is used for both passes; the second pass can only see runs == 1 if its Play
    // got a fresh player from the factory.
    for (bool failRewind : {true, false}) {
        ASSERT_EQ(m_music->Play("theme.ogg", true), 0);
        Frames(1);
        ASSERT_EQ(m_player->runs, 1);
        (failRewind ? m_player->failSetPosition : m_player->failRun) = true;
        m_player->ReachEnd();
        Frames(1);
        EXPECT_FALSE(m_music->IsLoaded()) << failRewind;
        // Snapshot of the calls so far; the four further frames must add none, meaning no retry
        // each frame.
        const int calls = m_player->runs + m_player->setPositionCalls;
        Frames(4);
        EXPECT_EQ(m_player->runs + m_player->setPositionCalls, calls) << failRewind;
    }
    EXPECT_TRUE(m_commands.empty());
}

TEST_F(MusicTask, StopSilencesWithoutTellingMain)
{
    ASSERT_EQ(m_music->Play("theme.ogg", true), 0);
    Frames(2);
    // A nonzero position shows that Stop rewinds.
    m_player->position = 12.0;
    m_music->Stop();
    EXPECT_FALSE(m_player->running);
    EXPECT_EQ(m_player->position, 0.0);
    EXPECT_FALSE(m_music->IsLoaded());
    EXPECT_FALSE(m_music->IsKillRequested()) << "the task stays in the kernel";
    Frames(3);
    // Stop unloads, so the looping track is not restarted by later frames.
    EXPECT_EQ(m_player->runs, 1);
    EXPECT_TRUE(m_commands.empty());

    ASSERT_EQ(m_music->Play("other.ogg", true), 0);
    Frames(1);
    EXPECT_TRUE(m_player->running);
}

TEST_F(MusicTask, TrackThatCannotBeFoundLeavesNothingPlaying)
{
    ASSERT_EQ(m_music->Play("theme.ogg", true), 0);
    Frames(1);
    // Both a missing file and a name climbing out of the folder are refused with a negative
    // result.
    for (const char* name : {"missing.ogg", "..\\..\\theme.ogg"}) {
        EXPECT_LT(m_music->Play(name, false), 0) << name;
        EXPECT_FALSE(m_music->IsLoaded()) << name;
        // Since m_player only changes in the factory, runs being 0 means the failed Play made a
        // fresh player that is never run.
        EXPECT_EQ(m_player->runs, 0) << name;
        EXPECT_TRUE(m_music->Start()) << "nothing loaded counts as success";
        Frames(3);
        EXPECT_EQ(m_player->runs, 0) << name;
    }
    EXPECT_TRUE(m_commands.empty());
}

TEST_F(MusicTask, VolumeLawAppliesToTheTrack)
{
    ASSERT_EQ(m_music->Play("theme.ogg", false), 0);
    struct Case {
        float volume;
        int32_t expected;
    };
    // Each setting goes straight to the loaded player in hundredths of a decibel: 0.5 gives -437,
    // 1.0 gives 0, 0.0 gives -7000.
    for (const Case c : {Case{0.5f, -437}, Case{1.0f, 0}, Case{0.0f, -7000}}) {
        m_music->SetVolume(c.volume);
        EXPECT_EQ(m_player->volume, c.expected) << c.volume;
    }
    // A volume set with nothing loaded is applied to the next track.
    m_music->SetVolume(0.5f);
    ASSERT_EQ(m_music->Play("other.ogg", false), 0);
    // The stored 0.5 reaches the new player during Play, before any frame.
    EXPECT_EQ(m_player->volume, -437);
}

TEST(MusicTaskSetup, TakesTheVolumeSettingAndIsASystemTask)
{
    // Config::musicVolume is global, so it is saved here and put back at the end.
    const float saved = Config::musicVolume;
    Config::musicVolume = 0.25f;
    // A factory returning an empty pointer stands for a machine with no player.
    CPMusic music([] { return std::unique_ptr<Platform::IMusicPlayer>(); });
    EXPECT_EQ(CPMusic::GetInstance(), &music);
    EXPECT_EQ(music.GetVolume(), 0.25f);
    EXPECT_EQ(music.GetType(), 3);
    EXPECT_EQ(music.GetClassName(), "CPMusic");
    // No player (no sound card): nothing loads and nothing is sent.
    EXPECT_LT(music.Play("theme.ogg", false), 0);
    EXPECT_TRUE(music.Start());
    EXPECT_TRUE(music.Start()) << "keeps no started flag";
    Config::musicVolume = saved;
}
