#include "GameApi/SplineFunctions.h"

// The track spline queries: a point of a line, the line near a point, the track direction at the
// active vehicle. The level's spline is a closed ring whose head is its first line; walking it
// never leaves the ring.
#include <cstdint>
#include <cstdlib>

#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "GameApi/GameWorld.h"
#include "Script/ScriptArgs.h"

using namespace ScriptArgs;

namespace {

constexpr float kSearchRadius = 20.0f;

CPTrackSpline* Spline()
{
    const CPLevel* level = GameApi::Level();
    return level ? level->GetSpline(0) : nullptr;
}

// Steps along the ring; a ring of n lines comes back to the start after n steps, so only the
// remainder is walked (a huge count costs no more than one round).
SPSplineLine* Step(const CPTrackSpline& spline, SPSplineLine* line, int64_t steps, bool ahead)
{
    const int64_t count = static_cast<int64_t>(spline.GetLineCount());
    if (count == 0)
        return line;
    for (int64_t i = steps % count; i > 0 && line; --i)
        line = ahead ? line->ahead : line->behind;
    return line;
}

float TrackAngle(CPTrackSpline& spline, const Vec3& point, SPSplineLine** line)
{
    float radius = kSearchRadius;
    return spline.FindClosestSplineLine(point, &radius, 0, line, 0);
}

bool IsLineOf(const CPTrackSpline& spline, const SPSplineLine* wanted)
{
    SPSplineLine* line = spline.GetHead();
    for (size_t i = 0; i < spline.GetLineCount() && line; ++i, line = line->ahead)
        if (line == wanted)
            return true;
    return false;
}

// GetPlayerSplineAngle's line, kept between calls; taken again whenever it is not a line of the
// current level's spline (a new level, or none before).
SPSplineLine* s_rememberedLine = nullptr;

} // namespace

namespace GameApi {

int GetSplineLineCount(lua_State* state)
{
    lua_pushnumber(state, 1);
    return 1;
}

// (i): the point of line i counted from 1 along the ring; the ring has no entry before its first
// line, so i <= 1 gives the first line. Zeros without a spline.
int GetSplineLinePoint(lua_State* state)
{
    const int32_t i = ToInteger(state, 1);
    CPTrackSpline* spline = Spline();
    SPSplineLine* line = spline ? spline->GetHead() : nullptr;
    if (line && i > 1)
        line = Step(*spline, line, static_cast<int64_t>(i) - 1, true);
    PushVec3(state, line ? line->start : Vec3(0.0f, 0.0f, 0.0f));
    return 3;
}

// (x, y, z, k): the first line within 20 units of (x, y), k lines back (forward for k < 0):
// its x, y, 0.5 and the track angle there less a quarter turn. Nothing when no line is near.
int GetClosestLineCenter(lua_State* state)
{
    const float x = ToFloat(state, 1);
    const float y = ToFloat(state, 2);
    const int32_t k = ToInteger(state, 4);
    CPTrackSpline* spline = Spline();
    if (!spline || !spline->GetHead())
        return 0;
    SPSplineLine* found = nullptr;
    SPSplineLine* line = spline->GetHead();
    for (size_t i = 0; i < spline->GetLineCount() && line; ++i, line = line->ahead) {
        const float dx = line->start.x - x;
        const float dy = line->start.y - y;
        if (dx * dx + dy * dy < kSearchRadius * kSearchRadius) {
            found = line;
            break;
        }
    }
    if (!found)
        return 0;
    SPSplineLine* reached = Step(*spline, found, std::llabs(static_cast<int64_t>(k)), k < 0);
    const Vec3 point = reached->start;
    SPSplineLine* search = reached;
    const float angle = TrackAngle(*spline, point, &search) - 1.5707964f;
    PushNumbers(state, {point.x, point.y, 0.5, angle});
    return 4;
}

// (reset): the active vehicle's heading and the track angle at it in [0, 2 pi). Nothing without a
// level, its spline or a vehicle.
int GetPlayerSplineAngle(lua_State* state)
{
    const bool reset = lua_gettop(state) >= 1 && ToFlag(state, 1);
    CPLevel* level = Level();
    CPTrackSpline* spline = level ? level->GetSpline(0) : nullptr;
    CPPlayer* vehicle = level ? ActiveVehicle(*level) : nullptr;
    if (!spline || !spline->GetHead() || !vehicle)
        return 0;
    if (reset || !IsLineOf(*spline, s_rememberedLine))
        s_rememberedLine = spline->GetHead();
    float a = TrackAngle(*spline, vehicle->GetPosition(), &s_rememberedLine);
    while (a > kTwoPi)
        a -= kTwoPi;
    while (a < 0.0f)
        a += kTwoPi;
    PushNumbers(state, {level->Chase().GetLastHeading(), a});
    return 2;
}

const SPScriptFunction kSplineFunctions[] = {
    {"GetSplineLineCount", GetSplineLineCount},
    {"GetSplineLinePoint", GetSplineLinePoint},
    {"GetClosestLineCenter", GetClosestLineCenter},
    {"GetPlayerSplineAngle", GetPlayerSplineAngle},
    {nullptr, nullptr},
};

} // namespace GameApi
