#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <memory>

#include "Core/PGameObject.h"
#include "Script/ScriptArgs.h"

namespace {

// A bare Lua state whose top value is the result of one expression.
class ScriptArgsTest : public ::testing::Test {
protected:
    ScriptArgsTest() : m_state(luaL_newstate()) {}
    ~ScriptArgsTest() override { lua_close(m_state); }

    lua_State* Push(const std::string& expression)
    {
        lua_settop(m_state, 0);
        EXPECT_EQ(luaL_loadstring(m_state, ("return " + expression).c_str()), 0) << expression;
        EXPECT_EQ(lua_pcall(m_state, 0, 1, 0), 0) << expression;
        return m_state;
    }
    void PushHandle(const void* address)
    {
        lua_settop(m_state, 0);
        lua_pushlightuserdata(m_state, const_cast<void*>(address));
    }

    lua_State* m_state;
};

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
        EXPECT_EQ(ScriptArgs::ToInteger(Push(c.expression), 1), c.integer) << c.expression;
        EXPECT_EQ(ScriptArgs::ToFloat(Push(c.expression), 1), c.number) << c.expression;
    }
}

TEST_F(ScriptArgsTest, HandlesResolveOnlyToLiveObjectsOfTheKind)
{
    CPGameObject object("crate");
    auto gone = std::make_unique<CPGameObject>("gone");
    const void* goneAddress = gone.get();
    gone.reset();
    int notAnObject = 0;

    PushHandle(&object);
    EXPECT_EQ(ScriptArgs::ToObject<CPGameObject>(m_state, 1, "game object"), &object);

    const struct {
        const char* what;
        const void* address;
        bool reported;
    } cases[] = {
        {"null handle", nullptr, false},
        {"destroyed object", goneAddress, true},
        {"no object at all", &notAnObject, true},
    };
    for (const auto& c : cases) {
        PushHandle(c.address);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ScriptArgs::ToObject<CPGameObject>(m_state, 1, "game object"), nullptr) << c.what;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("is not a live game object") != std::string::npos, c.reported) << c.what << ": " << said;
    }

    // A live object of another kind, a number and a missing argument.
    class Other : public IPMMObject {
    public:
        int GetSize() const override { return sizeof(*this); }
        std::string GetClassName() const override { return "Other"; }
    } other;
    PushHandle(&other);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ScriptArgs::ToObject<CPGameObject>(m_state, 1, "game object"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("argument 1 (handle"), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ScriptArgs::ToObject<CPGameObject>(Push("42"), 1, "game object"), nullptr);
    EXPECT_EQ(ScriptArgs::ToObject<CPGameObject>(m_state, 2, "game object"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("argument 1 (number) is not a live game object"),
              std::string::npos);
}

TEST_F(ScriptArgsTest, RequiredStringRaisesTheArgumentError)
{
    lua_pushcfunction(m_state, [](lua_State* state) {
        ScriptArgs::PushString(state, ScriptArgs::CheckString(state, 1));
        return 1;
    });
    lua_setglobal(m_state, "Need");
    EXPECT_EQ(lua_tostring(Push("Need(12)"), 1), std::string("12"));
    lua_settop(m_state, 0);
    ASSERT_EQ(luaL_loadstring(m_state, "return Need(nil)"), 0);
    ASSERT_NE(lua_pcall(m_state, 0, 1, 0), 0);
    EXPECT_NE(std::string(lua_tostring(m_state, -1)).find("string expected, got nil"), std::string::npos);
}

} // namespace
