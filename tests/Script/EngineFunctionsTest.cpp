/*
 * Loads one looping probe script with the engine function table registered, then runs Lua chunks
 * in that script's state through Eval and compares their results as text. Each test puts the
 * objects a chunk needs into globals with SetHandle, or builds local services and hooks such as a
 * renderer, music, a loader or a button hook. It then checks both the chunk's results and what the
 * engine objects received. Messages written to stderr are captured where a call is expected to
 * reject a dead or wrong handle.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>

#include "Core/PGameObject.h"
#include "Core/PTaskManager.h"
#include "Fixtures/AddressReuse.h"
#include "Render/PRender.h"
#include "Render/PRenderObjectLoader.h"
#include "Script/EngineFunctions.h"
#include "ScriptFixture.h"
#include "Sound/PMusic.h"

namespace {

// Runs chunks in a script's own state and reads back what they return.
class EngineFunctionsTest : public ::testing::Test, public ScriptFixture {
protected:
    EngineFunctionsTest()
    {
        // The table is added before the script loads, so its functions are already globals in the
        // probe's state.
        manager.AddFunctionTable(g_EngineFunctions);
        script = LoadScript("probe", "while true do Update() end");
    }

    // The chunk's results as text: handles as "@<id>", errors as "error".
    std::vector<std::string> Eval(const std::string& code)
    {
        // Results are whatever the chunk leaves above the stack height it found. Both paths
        // restore that height, so each Eval starts from the same stack.
        lua_State* state = script->GetState();
        const int base = lua_gettop(state);
        std::vector<std::string> out;
        // A compile or runtime error leaves only its message on the stack, and that message is
        // dropped in favour of the single entry "error".
        if (luaL_loadstring(state, code.c_str()) != 0 || lua_pcall(state, 0, LUA_MULTRET, 0) != 0) {
            lua_settop(state, base);
            return {"error"};
        }
        for (int i = base + 1; i <= lua_gettop(state); ++i) {
            switch (lua_type(state, i)) {
            case LUA_TNIL:
                out.push_back("nil");
                break;
            case LUA_TBOOLEAN:
                out.push_back(lua_toboolean(state, i) ? "true" : "false");
                break;
            case LUA_TLIGHTUSERDATA:
                // Handles arrive as light userdata and print as their id, so a nil or missing
                // object reads "@0".
                out.push_back("@" + std::to_string(ScriptArgs::ToHandle(state, i)));
                break;
            case LUA_TNUMBER: {
                char text[64];
                // Numbers get a "#" prefix and 17 significant digits, so 7 prints "#7" and stays
                // distinct from the string "7". A value of 1e20 prints "#1e+20".
                std::snprintf(text, sizeof(text), "%.17g", lua_tonumber(state, i));
                out.push_back(std::string("#") + text);
                break;
            }
            default:
                // Strings print as they are; lua_tostring gives null for tables and functions,
                // which print "?".
                out.push_back(lua_tostring(state, i) ? lua_tostring(state, i) : "?");
            }
        }
        lua_settop(state, base);
        return out;
    }

    // Makes an engine object reachable from the chunk as a global handle.
    void SetHandle(const char* name, const IPMMObject* object)
    {
        ScriptArgs::PushObject(script->GetState(), object);
        lua_setglobal(script->GetState(), name);
    }

    std::unique_ptr<CPLuaScript> script;
};

using Results = std::vector<std::string>;

TEST_F(EngineFunctionsTest, TableHoldsTheThirtyNamesInOrder)
{
    const Results names = {
        "GetDeltaTime", "AddRef", "DumpObjects", "Release", "SendCommandByName", "SendCommandByObject",
        "SendCommandByCategory", "SetNextCommand", "GetCurrentCommand", "GetCurrentParams", "PointerToString",
        "StringToPointer", "SetPTransformation", "CheckString", "GetChildObject", "SetVisible", "SetCollision",
        "SplitString", "LoadRenderObject", "DrawDynamicObject", "SetAnimation", "GetParentObject",
        "ActivateObject", "DeactivateObject", "SetFade", "LockButton", "UnlockButton", "KillAllTasks", "ToInt",
        "PlayMusic",
    };
    Results table;
    // The table ends at the first entry with a null name.
    for (const SPScriptFunction* entry = g_EngineFunctions; entry->name; ++entry)
        table.push_back(entry->name);
    EXPECT_EQ(table, names);
    // Both names resolve to functions in the script's globals, which shows the table was installed
    // into the state and not only stored.
    EXPECT_EQ(Eval("return type(SplitString), type(PlayMusic)"), (Results{"function", "function"}));
}

TEST_F(EngineFunctionsTest, SetNextCommandDrainsOldestFirst)
{
    // One step advances the queue and collects, in order, SetNextCommand's flag, the current
    // command's name and its parameters.
    const char* step = "local r = {SetNextCommand(globalObject)} "
                       "for _, v in ipairs({GetCurrentCommand(globalObject)}) do r[#r + 1] = v end "
                       "for _, v in ipairs({GetCurrentParams(globalObject)}) do r[#r + 1] = v end "
                       "return unpack(r)";
    // With an empty queue only the false flag appears; the other two calls return nothing at all,
    // not nil.
    EXPECT_EQ(Eval(step), Results{"false"}) << "an empty queue has no current command";
    EXPECT_EQ(Eval("return select('#', GetCurrentCommand(globalObject))"), Results{"#0"});

    script->QueueCommand(BuildScriptCommand("first", "a,b"));
    script->QueueCommand(BuildScriptCommand("second", ""));
    // The text "a,b" is split on commas into two parameters, while the empty text of "second"
    // gives none (next step).
    EXPECT_EQ(Eval(step), (Results{"true", "first", "a", "b"}));
    EXPECT_EQ(script->GetQueue().size(), 2u) << "the command read stays queued until the next call";
    EXPECT_EQ(Eval(step), (Results{"true", "second"}));
    EXPECT_EQ(Eval(step), Results{"false"});
    EXPECT_TRUE(script->GetQueue().empty());
    // A nil object is refused without an error: the flag is false and GetCurrentCommand adds no
    // value.
    EXPECT_EQ(Eval("return SetNextCommand(nil), GetCurrentCommand(nil)"), Results{"false"});
}

TEST_F(EngineFunctionsTest, ManyResultsGrowTheStackFirst)
{
    std::string text, expected;
    // 100 values is well beyond the 20 free stack slots a C function is guaranteed, so both calls
    // must grow the stack before pushing.
    for (int i = 0; i < 100; ++i)
        text += (i ? "," : "") + std::to_string(i);
    script->QueueCommand(BuildScriptCommand("many", text));
    Eval("SetNextCommand(globalObject)");
    // The count comes back as a number, but the parameters are strings, hence "0" and not "#0".
    EXPECT_EQ(Eval("local p = {GetCurrentParams(globalObject)} return #p, p[1], p[100]"),
              (Results{"#100", "0", "99"}));
    EXPECT_EQ(Eval("local t = {SplitString('" + text + "', ',')} return #t, t[1], t[100]"),
              (Results{"#100", "0", "99"}));
    // A quoted field keeps its separator and loses its quotes, and the trailing separator adds no
    // empty field.
    EXPECT_EQ(Eval("return SplitString('a;\"b;c\";', ';')"), (Results{"a", "b;c"}));
}

TEST_F(EngineFunctionsTest, FlagsFollowLuaTruth)
{
    CPGameObject object("box");
    SetHandle("box", &object);
    const struct {
        const char* flag;
        bool expected;
    } cases[] = {{"0", true}, {"1", true}, {"''", true}, {"true", true}, {"false", false}, {"nil", false}, {nullptr, false}};
    for (const auto& c : cases) {
        // Each case first sets the opposite state, so a call that did nothing would fail.
        object.SetVisible(!c.expected);
        object.SetCollision(!c.expected);
        const std::string flag = c.flag ? std::string(", ") + c.flag : "";
        Eval("SetVisible(box" + flag + ") SetCollision(box" + flag + ")");
        EXPECT_EQ(object.IsVisible(), c.expected) << flag;
        EXPECT_EQ(object.GetCollision(), c.expected) << flag;
    }
    // A nil object is ignored without raising, so the chunk goes on and returns 1.
    EXPECT_EQ(Eval("SetVisible(nil, false) return 1"), Results{"#1"});
}

TEST_F(EngineFunctionsTest, NumbersTruncateTowardZero)
{
    const struct {
        const char* argument;
        const char* expected;
    } cases[] = {{"-2.7", "#-2"}, {"2.7", "#2"}, {"'3.9'", "#3"}, {"nil", "#0"},
                 {"1e20", "#1e+20"}, {"-3e15 - 0.5", "#-3000000000000000"}, {"0/0", "#0"}};
    for (const auto& c : cases)
        EXPECT_EQ(Eval(std::string("return ToInt(") + c.argument + ")"), Results{c.expected}) << c.argument;
}

TEST_F(EngineFunctionsTest, HandlesRoundTripThroughText)
{
    auto object = std::make_unique<CPGameObject>("heap");
    SetHandle("heap", object.get());
    EXPECT_EQ(Eval("return PointerToString(heap)"), Results{object->GetHandleText()});
    EXPECT_EQ(Eval("return StringToPointer(PointerToString(heap)) == heap"), Results{"true"});
    // Only the leading number of the text is read, so '42 and more' gives handle 42, and a nil
    // handle prints "0".
    EXPECT_EQ(Eval("return StringToPointer('42 and more'), PointerToString(nil)"), (Results{"@42", "0"}));
    EXPECT_EQ(Eval("return StringToPointer({})"), Results{"error"});
}

TEST_F(EngineFunctionsTest, ObjectTreeQueries)
{
    auto root = std::make_unique<CPGameObject>("car");
    auto wheel = std::make_unique<CPGameObject>("wheel");
    root->AddChild(wheel.get());
    SetHandle("car", root.get());
    SetHandle("wheel", wheel.get());
    // The search includes the object itself, so asking for its own name returns it.
    EXPECT_EQ(Eval("return GetChildObject(car, 'car') == car"), Results{"true"});
    EXPECT_EQ(Eval("return GetChildObject(car, 'wheel') == wheel"), Results{"true"});
    // Names match case-sensitively, and a nil parent gives the empty handle instead of an error.
    EXPECT_EQ(Eval("return GetChildObject(car, 'Wheel'), GetChildObject(nil, 'car')"), (Results{"@0", "@0"}));
    EXPECT_EQ(Eval("return GetParentObject(wheel) == car, GetParentObject(car)"), (Results{"true", "@0"}));
}

TEST_F(EngineFunctionsTest, ParentTransformRotatesThenTranslates)
{
    CPGameObject object("turret");
    SetHandle("turret", &object);
    // The arguments are the offset 1, 2, 3 followed by three angles, here a quarter turn in the
    // first angle.
    Eval("SetPTransformation(turret, 1, 2, 3, math.pi / 2, 0, 0)");
    // Yaw by a right angle about y, row vectors: x goes to -z, z goes to x; then the offset.
    const float expected[4][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 2, 3, 1}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(object.GetParentMatrix().m[r][c], expected[r][c], 1e-6f) << r << c;
            EXPECT_NEAR(object.GetWorldMatrix().m[r][c], expected[r][c], 1e-6f) << r << c;
        }
    }
    // The world matrix equals the parent matrix and is not dirty, since the object has no parent
    // and the call also refreshes it.
    EXPECT_FALSE(object.IsDirty());
}

TEST_F(EngineFunctionsTest, CheckStringWantsAStringOrNumberFirst)
{
    EXPECT_EQ(Eval("return CheckString(5)"), Results{"5"});
    // With a string first, the test expects the second argument back as a number, here 7.
    EXPECT_EQ(Eval("return CheckString('a', 7)"), Results{"#7"});
    EXPECT_EQ(Eval("return CheckString({})"), Results{"error"});
    // A table, or no argument at all, raises a Lua error.
    EXPECT_EQ(Eval("return CheckString()"), Results{"error"});
}

class FallbackLoader : public CPRenderObjectLoader {
public:
    // Records each request as "name/param" and always answers with its own member object, so a
    // test can compare the returned handle with it.
    CPSmartPointer<CPGameObject> LoadRenderObject(const std::string& name, int32_t param) override
    {
        requests.push_back(name + "/" + std::to_string(param));
        return &fallback;
    }
    CPGameObject fallback{"fallback"};
    std::vector<std::string> requests;
};

TEST_F(EngineFunctionsTest, LoadRenderObjectAsksTheLoader)
{
    // Before any loader exists the call gives the empty handle; the test relies on constructing
    // FallbackLoader making it the loader the function asks.
    EXPECT_EQ(Eval("return LoadRenderObject('crate', 1)"), Results{"@0"}) << "no loader yet";
    FallbackLoader loader;
    SetHandle("fallback", &loader.fallback);
    // The parameter 2.9 is truncated, so the loader sees 2.
    EXPECT_EQ(Eval("return LoadRenderObject('nothing', 2.9) == fallback"), Results{"true"});
    EXPECT_EQ(loader.requests, Results{"nothing/2"});
    // The parameter is required, so leaving it out raises a Lua error.
    EXPECT_EQ(Eval("return LoadRenderObject('crate')"), Results{"error"});
}

class RecordingVisual : public IPVisual {
public:
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "RecordingVisual"; }
    IPVisual* CreateCopy(CPGameObject*) const override { return nullptr; }
    // Every name counts as present, so each request that reaches the visual is recorded.
    bool HasAnimation(const std::string&) const override { return true; }
    void PlayAnimation(const SPAnimationRequest& request, float) override { played.push_back(request); }
    std::vector<SPAnimationRequest> played;
};

TEST_F(EngineFunctionsTest, SetAnimationBuildsTheRequest)
{
    RecordingVisual visual;
    CPGameObject object("runner");
    object.SetVisualType(CPGameObject::kVisualAnimated);
    object.SetVisual(&visual);
    SetHandle("runner", &object);
    // The last argument is the script's own handle, so the request's listener is the probe script.
    Eval("SetAnimation(runner, 'run', 2.5, 3.9, 7.2, globalObject)");
    // A table as the name is rejected, which is why only two requests are recorded.
    Eval("SetAnimation(runner, {}, 1, 1, 1)");
    Eval("SetAnimation(runner, 5)");
    ASSERT_EQ(visual.played.size(), 2u);
    EXPECT_EQ(visual.played[0].name, "run");
    EXPECT_EQ(visual.played[0].speed, 2.5f);
    // The loop count 3.9 and the report frame 7.2 are truncated to 3 and 7.
    EXPECT_EQ(visual.played[0].loopCount, 3);
    EXPECT_EQ(visual.played[0].reportFrame, 7);
    EXPECT_EQ(visual.played[0].listener.Get(), script.get());
    // A number as the name is converted to its text.
    EXPECT_EQ(visual.played[1].name, "5");
    EXPECT_EQ(visual.played[1].speed, 0.0f) << "a missing number reads 0";
    EXPECT_EQ(visual.played[1].reportFrame, 0);
    EXPECT_FALSE(visual.played[1].listener.IsValid());
}

TEST_F(EngineFunctionsTest, ServicesReceiveTheirCalls)
{
    CPRender render;
    // The test relies on the CPRender built on the line before being the renderer SetFade reaches.
    Eval("SetFade(0.25)");
    EXPECT_EQ(render.GetFade(), 0.25f);

    CPMusic music([] { return std::unique_ptr<Platform::IMusicPlayer>(); });
    // The second call passes a table and must leave the name set by the first call unchanged.
    Eval("PlayMusic('theme.ogg') PlayMusic({})");
    EXPECT_EQ(music.GetName(), "theme.ogg");
    EXPECT_TRUE(music.IsLooping());

    std::vector<std::string> locks;
    // LockButton reports false and UnlockButton reports true to the hook, which the expected "off"
    // and "on" entries show.
    EngineFunctions::SetButtonLockHook([&](IPMMObject* screen, const std::string& element, bool enabled) {
        locks.push_back(screen->GetClassName() + " " + element + (enabled ? " on" : " off"));
    });
    CPGameObject screen("menu");
    SetHandle("screen", &screen);
    auto gone = std::make_unique<CPGameObject>("gone");
    SetHandle("gone", gone.get());
    // The handle outlives its object, so UnlockButton(gone, ...) must be refused and report
    // argument 1 on stderr.
    gone.reset();
    testing::internal::CaptureStderr();
    Eval("LockButton(screen, 'ok') UnlockButton(screen, 'ok') LockButton(nil, 'ok') LockButton(screen, {}) "
         "UnlockButton(gone, 'ok')");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("UnlockButton: argument 1"), std::string::npos);
    // The hook captures locks by reference, so it is cleared before this scope ends and locks is
    // destroyed.
    EngineFunctions::SetButtonLockHook(nullptr);
    // The nil screen, the table element and the dead handle add no entries: only the first two
    // calls reach the hook.
    EXPECT_EQ(locks, (Results{"CPGameObject - menu ok off", "CPGameObject - menu ok on"}));
}

TEST_F(EngineFunctionsTest, CommandsReachScriptsByObjectAndName)
{
    CPGameObject object("door");
    script->Start();
    // The script is started and attached, so commands sent to the door land in its queue.
    object.SetScript(script.get());
    SetHandle("door", &object);
    // The parameter text is split on the comma, and the call with a nil object adds nothing.
    Eval("SendCommandByObject(door, 'open', 'slow,1') SendCommandByObject(nil, 'x', '')");
    ASSERT_EQ(script->GetQueue().size(), 1u);
    EXPECT_EQ(script->GetQueue().back().name, "open");
    EXPECT_EQ(script->GetQueue().back().params, (Results{"slow", "1"}));
    EXPECT_EQ(Eval("SendCommandByName('main', 'x')"), Results{"error"});
}

TEST_F(EngineFunctionsTest, NumberArgumentsSaturate)
{
    CPGameObject object("turret");
    SetHandle("turret", &object);
    // Out-of-range numbers clamp to the float range: NaN gives 0, 1e300 gives FLT_MAX and negative
    // infinity gives -FLT_MAX.
    Eval("SetPTransformation(turret, 0/0, 1e300, -1/0, 0, 0, 0)");
    EXPECT_EQ(object.GetParentMatrix().m[3][0], 0.0f) << "NaN reads as 0";
    EXPECT_EQ(object.GetParentMatrix().m[3][1], FLT_MAX);
    EXPECT_EQ(object.GetParentMatrix().m[3][2], -FLT_MAX);

    FallbackLoader loader;
    Eval("LoadRenderObject('a', 1e300) LoadRenderObject('b', 0/0) LoadRenderObject('c', -1e300)");
    // Integer parameters clamp to the int32 range, and NaN becomes 0.
    EXPECT_EQ(loader.requests, (Results{"a/2147483647", "b/0", "c/-2147483648"}));
}

TEST_F(EngineFunctionsTest, HandlesThatNameNoLiveObjectOfTheKindDoNothing)
{
    auto gone = std::make_unique<CPGameObject>("gone");
    SetHandle("gone", gone.get());
    gone.reset();
    // A handle whose object is gone while a new object stands at its address.
    SameAddress<CPGameObject> room;
    SetHandle("reused", room.Make("old"));
    const CPGameObject* fresh = room.Make("fresh");
    const struct {
        const char* call;
        Results expected;
        const char* said;
    } cases[] = {
        {"SetVisible(reused, false) return GetChildObject(reused, 'fresh')", {"@0"}, "SetVisible: argument 1"},
        {"return GetParentObject(gone)", {"@0"}, "GetParentObject: argument 1 (handle"},
        {"SetVisible(gone, false) return 1", {"#1"}, "SetVisible: argument 1"},
        {"return GetChildObject(StringToPointer('9007199254740993'), 'x')", {"@0"}, "is not a live game object"},
        {"return GetParentObject(globalObject)", {"@0"}, "is not a live game object"},
        {"return SetNextCommand(StringToPointer('-4096'))", {"false"}, "is not a live script"},
        {"return GetCurrentCommand(12)", {}, "argument 1 (number) is not a live script"},
        {"return GetParentObject(nil)", {"@0"}, ""},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Eval(c.call), c.expected) << c.call;
        const std::string said = testing::internal::GetCapturedStderr();
        if (*c.said)
            EXPECT_NE(said.find(c.said), std::string::npos) << c.call << ": " << said;
        else
            EXPECT_EQ(said, "") << c.call;
    }
    // Checked after the loop, this shows SetVisible(reused, false) left the new object untouched.
    EXPECT_TRUE(fresh->IsVisible()) << "the stale handle reached the object now at its address";
}

} // namespace
