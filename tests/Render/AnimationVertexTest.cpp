/*
 * Tests how an animated object picks, fills and reports frames against the global total time, and
 * how animations are shared through the loader and cache. The first fixture loads ten frames into
 * one animation, plays it with a recording listener, and draws as a step does: a hand-over, then a
 * count, then a fill into buffers with a sentinel past the counts. Later tests cover world-space
 * writing, objects with no frames or no duration, copies, and animations shared by cache key and
 * reloaded in place.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PGameObject.h"
#include "Fixtures/TempDir.h"
#include "Formats/MeshWriter.h"
#include "Render/PAnimatedObject.h"
#include "Render/PAnimationManager.h"
#include "Render/PRenderObjectLoader.h"

namespace {

// Listener that keeps each command and its parameters in call order, so a test can compare whole
// sequences of events.
class RecordingScript : public IPScript {
public:
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "RecordingScript"; }
    void Update() override {}
    int GetType() const override { return 1; }
    void SendCommand(const std::string& command, const std::string& parameters) override
    {
        // The two vectors stay parallel: index i of each comes from the same call.
        commands.push_back(command);
        params.push_back(parameters);
    }
    std::vector<std::string> commands;
    std::vector<std::string> params;
};

// Frame i is a triangle whose first vertex has x = i, so a fill shows which frame it wrote.
// Frame 8 is bigger, so a count taken before a fill that stops the play must already be its.
SPMeshAnimation TenFrames(float rawDuration = 240.0f)
{
    SPMeshAnimation animation;
    animation.rawDuration = rawDuration;
    animation.frames.resize(10);
    for (int i = 0; i < 10; ++i) {
        SPMeshFrame& frame = animation.frames[i];
        frame.vertices = {MeshVertex(static_cast<float>(i), 0, 0), MeshVertex(0, 1, 0), MeshVertex(0, 0, 1)};
        frame.indices = {0, 1, 2};
        // Frame 8 counts 4 vertices and 6 indices, while every other frame counts 3 and 3.
        if (i == 8) {
            frame.vertices.push_back(MeshVertex(5, 5, 5));
            frame.indices.insert(frame.indices.end(), {0, 2, 3});
        }
    }
    return animation;
}

// Each test gets its own animation under the key "walker&walk.anm" and an object owned by
// "walker". The global total time is saved and restored because every draw sets it.
class AnimatedObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedTime = g_TotalTime;
        animation = new CPAnimation("walker&walk.anm");
        animation->Load(TenFrames());
        object = std::make_unique<CPAnimatedObject>(&owner);
        object->AddAnimation("walk", animation);
    }
    void TearDown() override
    {
        // The object is dropped before the animation it was given, so it never outlives that
        // pointer.
        object.reset();
        delete animation;
        g_TotalTime = m_savedTime;
    }

    void Play(float speed, int32_t loopCount = 0, int32_t reportFrame = -1)
    {
        SPAnimationRequest request;
        request.name = "walk";
        request.speed = speed;
        request.loopCount = loopCount;
        request.reportFrame = reportFrame;
        request.listener = &listener;
        object->PlayAnimation(request, 0.0f);
    }

    // Draws at total time t as a step and its picture do: the step hands the object over to
    // draw, then the batch counts it and fills it. Returns the frame drawn.
    int DrawAt(double t)
    {
        g_TotalTime = t;
        object->OnHandedToDraw();
        return PictureAt(t);
    }
    // A picture alone at time t, between two steps.
    int PictureAt(double t)
    {
        g_TotalTime = t;
        const int vertexCount = object->GetVertexCount();
        const int indexCount = object->GetIndexCount();
        // One slot past each count is a sentinel that Fill must leave untouched: x = 1234 for
        // vertices and 0xbeef for indices.
        vertices.assign(static_cast<size_t>(vertexCount) + 1, SPVertex{});
        indices.assign(static_cast<size_t>(indexCount) + 1, 0xbeef);
        vertices.back().x = 1234.0f;
        // The 10 is added to each written index, which is why the index cases below expect 10, 11,
        // 12.
        object->Fill(vertices.data(), indices.data(), 10, SPPicture{});
        // Nothing may be written past what the counts reserved.
        EXPECT_EQ(vertices.back().x, 1234.0f);
        EXPECT_EQ(indices.back(), 0xbeef);
        // TenFrames sets the first vertex's x to the frame number, so x names the frame; -1 means
        // nothing was counted.
        return vertexCount ? static_cast<int>(vertices[0].x) : -1;
    }

    CPGameObject owner{"walker"};
    RecordingScript listener;
    CPAnimation* animation = nullptr;
    std::unique_ptr<CPAnimatedObject> object;
    std::vector<SPVertex> vertices;
    std::vector<uint16_t> indices;

private:
    double m_savedTime = 0.0;
};

// Each case calls Play again, replacing the last play. With no loop count and no report frame, no
// case may send a command.
TEST_F(AnimatedObjectTest, FrameFollowsScaledTimeAndWraps)
{
    struct Case {
        float speed;
        std::vector<double> times;
        int expectedFrame;
        int expectedLoops;
    } cases[] = {
        {1.0f, {0.95}, 9, 0},
        {1.0f, {0.95, 1.05}, 0, 1},
        {2.0f, {0.475}, 9, 0},
        {1.0f, {-0.5}, 0, 0},         // start delay not reached yet
        {1.0f, {0.55, 1000.45}, 4, 1}, // long after the start
        {1.0f, {0.0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "speed " << c.speed << " last time " << c.times.back());
        Play(c.speed);
        int frame = -1;
        for (double t : c.times)
            frame = DrawAt(t);
        EXPECT_EQ(frame, c.expectedFrame);
        EXPECT_EQ(object->GetCompletedLoops(), c.expectedLoops);
        EXPECT_TRUE(listener.commands.empty());
    }
}

TEST_F(AnimatedObjectTest, SingleLoopStopsOnFrameBeforeLastAndReportsOnce)
{
    // With one loop, passing the end at 1.05 stops the play on frame 8 instead of wrapping to 0.
    Play(1.0f, 1);
    EXPECT_EQ(DrawAt(0.5), 5);
    EXPECT_EQ(DrawAt(0.95), 9);
    EXPECT_EQ(DrawAt(1.05), 8);
    EXPECT_EQ(vertices.size(), 5u);  // frame 8's four vertices were reserved and written
    EXPECT_TRUE(object->IsStopped());
    // A stopped object reports no animation name.
    EXPECT_EQ(object->GetAnimationName(), "");
    for (double t : {1.5, 2.25, 3.95})
        EXPECT_EQ(DrawAt(t), 8);
    ASSERT_EQ(listener.commands, std::vector<std::string>{"animation_stopped"});
    // The stop command's parameter is the listener's own handle text.
    EXPECT_EQ(listener.params[0], listener.GetHandleText());
}

TEST_F(AnimatedObjectTest, ReportFrameIsSentOncePerLoopOnFirstFrameAtOrPastIt)
{
    Play(1.0f, 0, 5);
    for (double t : {0.15, 0.35, 0.65, 0.75, 0.95})  // frames 1, 3, 6, 7, 9: 6 is the first past 5
        DrawAt(t);
    EXPECT_EQ(listener.commands.size(), 1u);
    for (double t : {1.05, 1.45, 1.55, 1.85})  // next loop: 0, 4, 5, 8
        DrawAt(t);
    // The report fires on the first drawn frame at or past 5 in each loop: 6 in the first, where 5
    // was skipped, and 5 itself in the second.
    EXPECT_EQ(listener.commands, (std::vector<std::string>{"animation_report", "animation_report"}));
}

// The play goes on as the world's steps hand the object over to draw, at the step's time; the
// pictures between them come at the display's pace and show the frame of their own time, playing
// nothing: no loop, stop or event comes of them, however many there are.
TEST_F(AnimatedObjectTest, PicturesShowTheFrameOfTheirTimeAndPlayNothing)
{
    Play(1.0f, 1, 5);
    EXPECT_EQ(DrawAt(0.45), 4);
    for (const auto& [t, frame] : std::vector<std::pair<double, int>>{{0.55, 5}, {0.65, 6}, {0.95, 9}, {1.05, 0}})
        EXPECT_EQ(PictureAt(t), frame) << t;
    EXPECT_TRUE(listener.commands.empty());
    EXPECT_FALSE(object->IsStopped());
    EXPECT_EQ(object->GetCompletedLoops(), 0);
    EXPECT_EQ(DrawAt(1.05), 8) << "the step's hand-over ends the single loop";
    EXPECT_EQ(listener.commands, std::vector<std::string>{"animation_stopped"});
    // After the stop, a picture at an earlier time still shows the held frame 8.
    EXPECT_EQ(PictureAt(1.0), 8);
}

// At 0.25 frame 2 is drawn, so x = 2. A translation by 3 gives 5, and a mirror in x gives -2.
// Under the mirror the last two indices swap, so the triangle keeps its winding.
TEST_F(AnimatedObjectTest, WritesWorldSpaceAndReversesTrianglesUnderAMirror)
{
    struct Case {
        Mat4 parent;
        float expectedX;
        std::vector<uint16_t> expectedIndices;
    } cases[] = {
        {MatTranslation(3, 0, 0), 5.0f, {10, 11, 12}},
        {MatScaling(-1, 1, 1), -2.0f, {10, 12, 11}},
    };
    for (const Case& c : cases) {
        // Both cases reuse the fixture's owner, so each one sets and updates the parent matrix
        // before playing.
        owner.SetParentMatrix(c.parent);
        owner.UpdateMatrices();
        Play(1.0f);
        EXPECT_EQ(DrawAt(0.25), static_cast<int>(c.expectedX));
        // Drops the sentinel before comparing the written indices.
        indices.pop_back();
        EXPECT_EQ(indices, c.expectedIndices);
    }
}

TEST(AnimatedObject, WithoutFramesOrTimingDrawsNothingOrHoldsTheFirstFrame)
{
    const double saved = g_TotalTime;
    g_TotalTime = 5.0;
    // A null owner is accepted. With no animations both counts are zero, and Fill given null
    // buffers writes nothing.
    CPAnimatedObject empty(nullptr);
    EXPECT_EQ(empty.GetVertexCount(), 0);
    EXPECT_EQ(empty.GetIndexCount(), 0);
    empty.Fill(nullptr, nullptr, 0, SPPicture{});

    // A zero frame duration would otherwise never leave the wrap loop.
    CPAnimation still("still");
    // A raw duration of 0 holds frame 0 (x = 0) even at time 5.
    still.Load(TenFrames(0.0f));
    CPAnimatedObject object(nullptr);
    object.AddAnimation("still", &still);
    std::vector<SPVertex> vertices(3);
    std::vector<uint16_t> indices(3);
    ASSERT_EQ(object.GetVertexCount(), 3);
    object.Fill(vertices.data(), indices.data(), 0, SPPicture{});
    EXPECT_EQ(vertices[0].x, 0.0f);
    g_TotalTime = saved;
}

TEST(AnimatedObject, CopySharesAnimationsAndPlayState)
{
    CPAnimation walk("walk");
    walk.Load(TenFrames());
    CPGameObject first("a"), second("b");
    CPAnimatedObject prototype(&first);
    prototype.AddAnimation("walk", &walk);
    SPAnimationRequest request;
    request.name = "walk";
    request.loopCount = 3;
    prototype.PlayAnimation(request, 2.0f);
    // The copy is attached to the new owner and points to the same CPAnimation. It also carries
    // the play in progress, shown by the name "walk".
    std::unique_ptr<IPVisual> copy(prototype.CreateCopy(&second));
    auto* animated = dynamic_cast<CPAnimatedObject*>(copy.get());
    ASSERT_NE(animated, nullptr);
    EXPECT_EQ(animated->GetOwner(), &second);
    EXPECT_EQ(animated->GetAnimation("walk").Get(), &walk);
    EXPECT_EQ(animated->GetAnimationName(), "walk");
}

// Loads animated descriptions through the loader with an animation cache in place.
class AnimationLoadTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto& root : roots) {
            CPGameObject* tree = root.Get();
            // The fixture's reference is cleared before the tree is deleted, so no smart pointer
            // still holds the deleted root.
            root = nullptr;
            DeleteObjectTree(tree);
        }
    }
    CPSmartPointer<CPGameObject> Load(const std::string& name)
    {
        CPSmartPointer<CPGameObject> root = loader.LoadRenderObject(name, 20);
        if (root.IsValid())
            roots.push_back(root);
        return root;
    }
    void WriteAnimation(const std::string& file, int frames)
    {
        SPMeshNode root;
        root.name = "Bat";
        root.animation = TenFrames();
        // Truncates the ten frames to the requested count before writing the file.
        root.animation.frames.resize(static_cast<size_t>(frames));
        folder.Write("Data/Meshes/" + file, ToText(MeshWriter::AnimatedFile(root)));
    }
    static CPAnimation* AnimationOf(const CPSmartPointer<CPGameObject>& node, const std::string& name)
    {
        auto* animated = dynamic_cast<CPAnimatedObject*>(node->GetVisual().Get());
        return animated ? animated->GetAnimation(name).Get() : nullptr;
    }

    TempDataFolder folder;
    CPAnimationManager cache;
    CPRenderObjectLoader loader;
    std::vector<CPSmartPointer<CPGameObject>> roots;
};

TEST_F(AnimationLoadTest, NodesOfOneNameAndFileShareOneAnimationThatReloads)
{
    WriteAnimation("fly.anm", 10);
    folder.Write("Data/Meshes/bat.rdf", RdfWriter("anim; fly, fly.anm").Text());
    CPSmartPointer<CPGameObject> first = Load("bat.rdf");
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(first->GetVisualType(), CPGameObject::kVisualAnimated);
    CPAnimation* shared = AnimationOf(first, "fly");
    ASSERT_NE(shared, nullptr);
    // The cache key joins "bat" and the file name with '&', in the same form as the fixture's
    // "walker&walk.anm".
    EXPECT_EQ(cache.FindAnimation("bat&fly.anm"), shared);
    EXPECT_EQ(shared->GetFrameCount(), 10);
    EXPECT_FLOAT_EQ(shared->GetTotalDuration(), 1.0f);

    // Writing a four-frame file and loading again reuses the same animation object and reloads it
    // in place: same pointer, now 4 frames.
    WriteAnimation("fly.anm", 4);
    CPSmartPointer<CPGameObject> second = Load("bat.rdf");
    ASSERT_TRUE(second.IsValid());
    EXPECT_EQ(AnimationOf(second, "fly"), shared);
    EXPECT_EQ(shared->GetFrameCount(), 4);
    EXPECT_EQ(shared->GetFrames().size(), 4u);
}

// An animation registers itself under its key when constructed. While the first is alive, lookup
// finds it; deleting it removes only that entry, so the second is found next; once both are gone,
// lookup gives null.
TEST(AnimationCache, DeletedAnimationLeavesTheCacheButNotAnotherOfItsKey)
{
    CPAnimationManager cache;
    auto* first = new CPAnimation("k");
    EXPECT_EQ(cache.FindAnimation("k"), first);
    auto* second = new CPAnimation("k");
    delete first;
    EXPECT_EQ(cache.FindAnimation("k"), second);
    delete second;
    EXPECT_EQ(cache.FindAnimation("k"), nullptr);
}

}  // namespace
