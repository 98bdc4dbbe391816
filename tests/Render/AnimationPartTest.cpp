/*
 * Tests part animations and the reading of their files; a part animation drives one game object's
 * matrix from key matrices with durations. PartAnimationTest sets the global frame delta and calls
 * Update frame by frame until the animation asks to be killed, restoring the delta afterwards.
 * CountingPart counts the end notices a part receives. The file tests write records with
 * MeshWriter and read them back. The load test reads files from a temporary data folder through
 * CPRenderObjectLoader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PGameObject.h"
#include "Fixtures/TempDir.h"
#include "Formats/MeshWriter.h"
#include "Render/PPartAnimation.h"
#include "Render/PRenderObjectLoader.h"

namespace {

// Counts OnAnimationEnd calls, showing when and how often an animation reports its end.
class CountingPart : public CPGameObject {
public:
    using CPGameObject::CPGameObject;
    void OnAnimationEnd() override { ++ends; }
    int ends = 0;
};

// Key i translates by 4i along x, so key 2 sits at x = 8.
std::vector<Mat4> Translations(int count)
{
    std::vector<Mat4> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(MatTranslation(static_cast<float>(i) * 4.0f, 0.0f, 0.0f));
    return keys;
}

// Runs frames of delta seconds; restores the frame globals afterwards.
class PartAnimationTest : public ::testing::Test {
protected:
    // g_DeltaTime is global, so each test saves it and TearDown restores it for later tests.
    void SetUp() override { m_savedDelta = g_DeltaTime; }
    void TearDown() override { g_DeltaTime = m_savedDelta; }
    void Run(CPPartAnimation& animation, float delta, int frames)
    {
        g_DeltaTime = delta;
        // Stops early once the animation asks to be killed, so no frames run after the end.
        for (int i = 0; i < frames && !animation.IsKillRequested(); ++i)
            animation.Update();
    }

private:
    float m_savedDelta = 0.0f;
};

// Four keys of one second each play at 0.5 s a frame. After four frames (2 s) the index reaches 2,
// the next-to-last key, which counts one end. Without looping the animation stops there; with
// looping it goes back to key 0, so 4.5 s gives ends at 2 s and 4 s. At 1.5 s it is still in key 1
// with no end.
TEST_F(PartAnimationTest, EndIsReportedOnReachingNextToLastKeyAndStopsUnlessLooping)
{
    struct Case {
        bool loop;
        float seconds;
        int expectedEnds;
        bool expectedStopped;
        int expectedKey;
    } cases[] = {
        {false, 2.5f, 1, true, 2},
        {true, 2.5f, 1, false, 0},
        {true, 4.5f, 2, false, 0},
        {false, 1.5f, 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "loop " << c.loop << " seconds " << c.seconds);
        CountingPart part("door");
        CPPartAnimation animation;
        animation.SetKeys(Translations(4), {1, 1, 1, 1});
        animation.SetLoop(c.loop);
        animation.SetPart(&part);
        // The frame count is the seconds divided by 0.5, so 2.5 s gives 5 frames.
        Run(animation, 0.5f, static_cast<int>(c.seconds / 0.5f));
        EXPECT_EQ(part.ends, c.expectedEnds);
        EXPECT_EQ(animation.IsKillRequested(), c.expectedStopped);
        EXPECT_EQ(animation.GetKeyIndex(), c.expectedKey);
    }
}

TEST_F(PartAnimationTest, KeysBlendElementByElementAndPlaceThePartUnderItsParent)
{
    CPGameObject root("hull");
    CPSmartPointer<CPGameObject> door = new CPGameObject("door");
    root.AddChild(door);
    root.SetPositionRecursive(Vec3(0, 0, 10));
    door->SetPositionRecursive(Vec3(1, 2, 3));  // replaced by the keys while animated
    root.UpdateMatrices();

    std::vector<Mat4> keys = {MatRotationY(1.0f), MatTranslation(8, 4, 0), MatIdentity()};
    CPPartAnimation animation;
    animation.SetKeys(keys, {1, 1, 1});
    animation.SetPart(door.Get());
    // A quarter of key 0's one second has passed, so each element is 0.75 of key 0 plus 0.25 of
    // key 1; the rotation is blended as plain numbers.
    Run(animation, 0.25f, 1);

    const Mat4& key = animation.GetKeyMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(key.m[r][c], 0.75f * keys[0].m[r][c] + 0.25f * keys[1].m[r][c], 1e-6f) << r << "," << c;
    // The door's world matrix is the key times the parent's world matrix; its own position (1, 2,
    // 3) plays no part.
    const Mat4 expected = MatMultiply(key, root.GetWorldMatrix());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(door->GetWorldMatrix().m[r][c], expected.m[r][c], 1e-5f) << r << "," << c;

    CPGameObject* child = door.Get();
    door = nullptr;
    delete child;
}

TEST_F(PartAnimationTest, ParentlessPartStaysWhereItsObjectWasPlaced)
{
    CPGameObject lid("lid");
    lid.SetPositionRecursive(Vec3(5, 0, 0));
    // The lid has a parent matrix but no parent object. The key replaces its (5, 0, 0) position,
    // so x stays 0 while y keeps the placement's 100.
    const Mat4 placement = MatTranslation(0, 100, 0);
    lid.SetParentMatrix(placement);
    CPPartAnimation animation;
    animation.SetKeys({MatTranslation(0, 0, 0), MatTranslation(0, 0, 8), MatTranslation(0, 0, 16)}, {1, 1, 1});
    animation.SetPart(&lid);
    // Later frames must not stack the key onto what the animation itself wrote.
    for (float expectedZ : {2.0f, 4.0f, 6.0f}) {
        // Each quarter-second frame moves z by 2 along keys that step by 8, giving 2, 4 and 6;
        // stacking onto the previous frame's result would give larger values.
        Run(animation, 0.25f, 1);
        EXPECT_NEAR(lid.GetWorldMatrix().m[3][0], 0.0f, 1e-5f);
        EXPECT_NEAR(lid.GetWorldMatrix().m[3][1], 100.0f, 1e-4f);
        EXPECT_NEAR(lid.GetWorldMatrix().m[3][2], expectedZ, 1e-5f);
    }
}

// A looping key of 1e-30 s never left the key advance; a long pause walked every turn it spans.
TEST_F(PartAnimationTest, KeyAdvanceIsBoundedWhateverTheDurationsAndTheFrame)
{
    CountingPart part("fan");
    CPPartAnimation animation;
    // Two keys of 1e-30 s cannot be played, so the animation asks to be killed on its first frame.
    animation.SetKeys(Translations(4), {1e-30f, 1e-30f, 1, 1});
    animation.SetLoop(true);
    animation.SetPart(&part);
    Run(animation, 0.5f, 1);
    EXPECT_TRUE(animation.IsKillRequested()) << "keys too short to play are not played";

    CPPartAnimation slow;
    slow.SetKeys(Translations(4), {1e-3f, 1e-3f, 1, 1});
    slow.SetLoop(true);
    slow.SetPart(&part);
    part.ends = 0;
    // A loop turn here is 2e-3 s (keys 0 and 1). A 1e9-second frame must report one end and leave
    // the elapsed time under one turn.
    Run(slow, 1e9f, 2);
    EXPECT_FALSE(slow.IsKillRequested());
    EXPECT_EQ(part.ends, 2) << "one end a frame, however many turns the frame spans";
    EXPECT_LT(slow.GetElapsed(), 2e-3f);
}

TEST_F(PartAnimationTest, UnplayableKeysLeaveThePartAndStop)
{
    CountingPart part("lid");
    CPPartAnimation animation;
    // With two keys the next-to-last key is key 0, where play begins, so nothing can be played.
    // The animation stops without reporting an end or leaving key 0.
    animation.SetKeys(Translations(2), {1, 1});
    animation.SetLoop(true);
    animation.SetPart(&part);
    Run(animation, 5.0f, 3);
    EXPECT_TRUE(animation.IsKillRequested());
    EXPECT_EQ(part.ends, 0);
    EXPECT_EQ(animation.GetKeyIndex(), 0);
}

TEST(PartAnimationFile, NamesAreLowerCasedAndMatrixColumnsRead)
{
    // The name is upper case, and key 1 has an off-diagonal element set, so the read must put each
    // stored value back in its place.
    SPPartAnimationRecord written{"TURRET", Translations(3), {0.5f, 1.0f, 2.0f}};
    written.keys[1].m[0][1] = 7.0f;  // m12, the second stored column
    const std::vector<uint8_t> bytes = MeshWriter::PartAnimationFile({written});
    std::vector<SPPartAnimationRecord> parts;
    std::string error;
    ASSERT_TRUE(ReadPartAnimationFile(bytes.data(), bytes.size(), parts, error)) << error;
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "turret");
    EXPECT_EQ(parts[0].durations, written.durations);
    EXPECT_FLOAT_EQ(parts[0].keys[1].m[0][1], 7.0f);
    // Key 2 translates by 8 along x.
    EXPECT_FLOAT_EQ(parts[0].keys[2].m[3][0], 8.0f);
    EXPECT_FLOAT_EQ(parts[0].keys[2].m[3][3], 1.0f);
}

TEST(PartAnimationFile, BadFilesAreRefusedAndUnplayablePartsLeftOut)
{
    const SPPartAnimationRecord good{"arm", Translations(3), {1, 1, 1}};
    const std::vector<uint8_t> whole = MeshWriter::PartAnimationFile({good});
    // Copies the good file and overwrites four bytes at the offset with a 32-bit value in the
    // machine's byte order.
    auto patched = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> bytes = whole;
        std::memcpy(bytes.data() + offset, &value, sizeof(value));
        return bytes;
    };
    // Offset 0 holds the part count, 4 the name's length, 8 to 10 the name arm, and 11 the key
    // count, so each patch sets a count or length that the bytes cannot hold. A file with one bad
    // part beside a good one still reads, keeping only the good part.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool expectedRead;
        size_t expectedParts;
    } cases[] = {
        {"empty", {}, false, 0},
        {"cut in a key", std::vector<uint8_t>(whole.begin(), whole.end() - 4), false, 0},
        {"negative part count", patched(0, -1), false, 0},
        {"huge part count", patched(0, 0x7fffffff), false, 0},
        {"name longer than the file", patched(4, 1000), false, 0},
        {"huge key count", patched(11, 0x7fffffff), false, 0},
        {"two keys", MeshWriter::PartAnimationFile({{"a", Translations(2), {1, 1}}, good}), true, 1},
        {"zero duration", MeshWriter::PartAnimationFile({{"a", Translations(3), {1, 0, 1}}, good}), true, 1},
        {"duration too short to advance",
         MeshWriter::PartAnimationFile({{"a", Translations(3), {1, 1e-30f, 1}}, good}), true, 1},
        {"good", whole, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SPPartAnimationRecord> parts;
        std::string error;
        EXPECT_EQ(ReadPartAnimationFile(c.bytes.data(), c.bytes.size(), parts, error), c.expectedRead);
        EXPECT_EQ(parts.size(), c.expectedParts);
        // error stays empty only for the clean file: a read that leaves out a part still says so,
        // and a refused file always does.
        EXPECT_EQ(error.empty(), c.expectedRead && c.expectedParts == 1 && std::string(c.what) == "good");
    }
}

TEST(PartAnimationLoad, DescribedNodeTakesThePartOfItsNameFromAnimationsFolder)
{
    // Loads part animations by file name from Data/Animations, and through an rdf line that names
    // each animation and its file.
    TempDataFolder folder;
    folder.Write("Data/Animations/hatch.pan",
                 ToText(MeshWriter::PartAnimationFile({{"HATCH", Translations(3), {1, 1, 1}},
                                                       {"other", Translations(4), {1, 1, 1, 1}}})));
    SPMeshNode hatch;
    hatch.name = "hatch";
    // A one-triangle mesh node named hatch, the name the part file's HATCH must match.
    hatch.vertices = {MeshVertex(0, 0, 0), MeshVertex(1, 0, 0), MeshVertex(0, 1, 0)};
    hatch.indices = {0, 1, 2};
    folder.Write("Data/Meshes/hatch.msh", ToText(MeshWriter::MeshFile(EPMeshFormat::Old, {hatch})));
    folder.Write("Data/Meshes/hatch.rdf",
                 RdfWriter("hatch.msh").Section("hatch").Line("animation = idle, hatch.pan; gone, missing.pan").Text());

    // Nine bytes: the part count, the name length and the one-byte name a, with the key count cut
    // off.
    folder.Write("Data/Animations/cut.pan", ToText(MeshWriter::PartAnimationFile({{"a", Translations(2), {1, 1}}})).substr(0, 9));
    CPRenderObjectLoader loader;
    // The file was written as hatch.pan, so the upper-case name still finds it, and both parts
    // come back.
    EXPECT_EQ(loader.LoadPartAnimations("HATCH.PAN").size(), 2u);
    // A file that is missing or does not read is said on stderr, the log off as it is here.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(loader.LoadPartAnimations("missing.pan").empty());
    EXPECT_TRUE(loader.LoadPartAnimations("cut.pan").empty());
    const std::string said = testing::internal::GetCapturedStderr();
    // second is the start of the second line, just after the first line break.
    const size_t second = said.find('\n') + 1;
    EXPECT_EQ(said.substr(0, second),
              "Dravenmoor: Data/Animations/missing.pan does not load: not found; its parts do not move\n");
    // 37 characters: the program prefix, then the file path followed by a colon and a space; the
    // reason that follows is not checked.
    EXPECT_EQ(said.substr(second, 37), "Dravenmoor: Data/Animations/cut.pan: ") << said;
    EXPECT_TRUE(said.ends_with("; its parts do not move\n")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;

    // The rdf's hatch section names two animations; the one naming missing.pan loads nothing,
    // which does not stop the object from loading.
    CPSmartPointer<CPGameObject> root = loader.LoadRenderObject("hatch.rdf", 20);
    ASSERT_TRUE(root.IsValid());
    EXPECT_TRUE(root->HasPartAnimations());
    auto* idle = dynamic_cast<CPPartAnimation*>(root->GetCurrentAnimation().Get());
    ASSERT_NE(idle, nullptr);
    // The idle animation drives the hatch object itself, with the three keys of the part HATCH,
    // and it loops.
    EXPECT_EQ(idle->GetPart(), root.Get());
    EXPECT_EQ(idle->GetKeys().size(), 3u);
    EXPECT_TRUE(idle->GetLoop());
    CPGameObject* tree = root.Get();
    root = nullptr;
    // Frees the whole tree after the smart pointer is dropped.
    DeleteObjectTree(tree);
}

}  // namespace
