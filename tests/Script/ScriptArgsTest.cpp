/*
 * Tests how ScriptArgs reads Lua stack values: numbers as 32-bit integers and floats, handles as
 * live objects of one class, and required strings that raise a Lua argument error. The fixture
 * owns one bare lua_State for each test. Push evaluates "return <expression>" and leaves its one
 * result at index 1. PushHandle and PushObject clear the stack and push through ScriptArgs. The
 * tests check bad-handle reports by capturing stderr around each ToObject call and searching the
 * text.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <memory>

#include "Core/PGameObject.h"
#include "Fixtures/AddressReuse.h"
#include "Script/ScriptArgs.h"

namespace {

// A bare Lua state whose top value is the result of one expression.
class ScriptArgsTest : public ::testing::Test {
protected:
    // No standard library is opened, so an expression given to Push can use only literals,
    // operators and the globals a test sets itself.
    ScriptArgsTest() : m_state(luaL_newstate()) {}
    ~ScriptArgsTest() override { lua_close(m_state); }

    lua_State* Push(const std::string& expression)
    {
        // Clearing first keeps the chunk's result at index 1, the index every conversion below
        // reads.
        lua_settop(m_state, 0);
        // The "return " prefix turns an expression into a chunk that yields its value. If loading
        // or calling fails, the top holds Lua's error message instead of the value, and the
        // expression is printed with the failure.
        EXPECT_EQ(luaL_loadstring(m_state, ("return " + expression).c_str()), 0) << expression;
        // Asking for exactly one result leaves one value even when the chunk returns none, with
        // nil filling the gap.
        EXPECT_EQ(lua_pcall(m_state, 0, 1, 0), 0) << expression;
        return m_state;
    }
    void PushHandle(int64_t id)
    {
        lua_settop(m_state, 0);
        ScriptArgs::PushHandle(m_state, id);
    }
    void PushObject(const IPMMObject* object)
    {
        lua_settop(m_state, 0);
        ScriptArgs::PushObject(m_state, object);
    }

    // Created in the constructor and closed in the destructor, so each test starts from an empty
    // state.
    lua_State* m_state;
};

// Each case gives the expected integer and float. Fractions truncate toward zero (-2.7 gives -2).
// Numeric strings convert ('12' gives 12). Anything unconvertible, including nil, true and NaN
// from 0/0, gives 0. Values out of range, including infinities, stop at the type's limit rather
// than wrapping: 1e300 gives INT32_MAX and FLT_MAX. 2147483647.5 truncates to INT32_MAX, which is
// still in range.
TEST_F(ScriptArgsTest, NumbersTruncateAndSaturate)
{
    const struct {
        const char* expression;
        int32_t integer;
        float number;
    } cases[] = {
        {"-2.7", -2, -2.7f},
        {"'12'", 12, 12.0f},
        {"'twelve'", 0, 0.0f},
        {"nil", 0, 0.0f},
        {"true", 0, 0.0f},
        {"0/0", 0, 0.0f},
        {"1e300", INT32_MAX, FLT_MAX},
        {"-1e300", INT32_MIN, -FLT_MAX},
        {"1/0", INT32_MAX, FLT_MAX},
        {"-1/0", INT32_MIN, -FLT_MAX},
        {"2147483647.5", INT32_MAX, 2147483647.5f},
        {"-2147483648.9", INT32_MIN, -2147483648.9f},
    };
    for (const auto& c : cases) {
        // Push is called again before each conversion, so the float read sees a freshly pushed
        // value and not one the integer read may have touched.
        EXPECT_EQ(ScriptArgs::ToInteger(Push(c.expression), 1), c.integer) << c.expression;
        EXPECT_EQ(ScriptArgs::ToFloat(Push(c.expression), 1), c.number) << c.expression;
    }
}

TEST_F(ScriptArgsTest, HandlesResolveOnlyToLiveObjectsOfTheKind)
{
    // Taking goneId before reset gives an id that was once handed out but whose object no longer
    // exists.
    CPGameObject object("crate");
    auto gone = std::make_unique<CPGameObject>("gone");
    const int64_t goneId = gone->GetId();
    gone.reset();

    PushObject(&object);
    EXPECT_EQ(ScriptArgs::ToHandle(m_state, 1), object.GetId()) << "the handle carries the id";
    // The third argument is the kind named in the "is not a live game object" report.
    EXPECT_EQ(ScriptArgs::ToObject<CPGameObject>(m_state, 1, "game object"), &object);

    const struct {
        const char* what;
        int64_t id;
        bool reported;
    } cases[] = {
        {"null handle", 0, false},
        {"destroyed object", goneId, true},
        {"an id never given", INT64_MAX, true},
        {"a negative id", -1, true},
    };
    // A null handle (id 0) yields nullptr silently. Every other unresolvable id yields nullptr and
    // writes a report.
    for (const auto& c : cases) {
        PushHandle(c.id);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ScriptArgs::ToObject<CPGameObject>(m_state, 1, "game object"), nullptr) << c.what;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("is not a live game object") != std::string::npos, c.reported) << c.what << ": " << said;
    }

    // A live object of another kind, a number, a table and a missing argument.
    class Other : public IPMMObject {
    public:
        int GetSize() const override { return sizeof(*this); }
        std::string GetClassName() const override { return "Other"; }
    } other;
    // A live object of another class is still refused. The report names the argument position and
    // the handle's text.
    PushObject(&other);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ScriptArgs::ToObject<CPGameObject>(m_state, 1, "game object"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("argument 1 (handle " + other.GetHandleText() + ")"),
              std::string::npos);
    testing::internal::CaptureStderr();
    // After Push("42") the stack holds one value, so index 2 below is an absent argument. No
    // report text is checked for it.
    EXPECT_EQ(ScriptArgs::ToObject<CPGameObject>(Push("42"), 1, "game object"), nullptr);
    EXPECT_EQ(ScriptArgs::ToObject<CPGameObject>(m_state, 2, "game object"), nullptr);
    EXPECT_EQ(ScriptArgs::ToObject<CPGameObject>(Push("{}"), 1, "game object"), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("argument 1 (number) is not a live game object"), std::string::npos);
    EXPECT_NE(said.find("argument 1 (table) is not a live game object"), std::string::npos);
}

// A script kept the handle of an object that is gone, and a new object took its memory: the
// handle names nothing, and the new object's own handle is another one.
TEST_F(ScriptArgsTest, AStaleHandleNamesNothingWhenANewObjectTakesTheAddress)
{
    // The two objects made through room share memory, as the comment above the test states, so
    // "stale" and "fresh" differ only by their handles.
    SameAddress<CPGameObject> room;
    PushObject(room.Make("old"));
    // Storing the handle in a global pops it and keeps it past the stack clearing that PushObject
    // does next.
    lua_setglobal(m_state, "stale");
    CPGameObject* fresh = room.Make("fresh");

    lua_getglobal(m_state, "stale");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ScriptArgs::ToObject<CPGameObject>(m_state, -1, "game object"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is not a live game object"), std::string::npos);
    // PushObject clears the stack, so fresh's handle sits at 1 and the stale one, fetched again
    // below, at 2.
    PushObject(fresh);
    EXPECT_EQ(ScriptArgs::ToObject<CPGameObject>(m_state, 1, "game object"), fresh);
    lua_getglobal(m_state, "stale");
    // The objects share an address but their handle values are not raw-equal, so a handle is more
    // than the object's address.
    EXPECT_FALSE(lua_rawequal(m_state, 1, 2)) << "scripts can tell the two handles apart";
}

TEST_F(ScriptArgsTest, RequiredStringRaisesTheArgumentError)
{
    // A lambda without captures converts to a lua_CFunction. CheckString raises through Lua when
    // argument 1 is not a string.
    lua_pushcfunction(m_state, [](lua_State* state) {
        ScriptArgs::PushString(state, ScriptArgs::CheckString(state, 1));
        return 1;
    });
    lua_setglobal(m_state, "Need");
    // A number passes as a required string and comes back as its text.
    EXPECT_EQ(lua_tostring(Push("Need(12)"), 1), std::string("12"));
    lua_settop(m_state, 0);
    ASSERT_EQ(luaL_loadstring(m_state, "return Need(nil)"), 0);
    // The raised argument error ends the pcall with a nonzero status and leaves the message on
    // top.
    ASSERT_NE(lua_pcall(m_state, 0, 1, 0), 0);
    EXPECT_NE(std::string(lua_tostring(m_state, -1)).find("string expected, got nil"), std::string::npos);
}

} // namespace
