#include "Game/AI_Vehicle.h"

#include <algorithm>
#include <cmath>

#include "Core/FrameGlobals.h"
#include "Core/Geometry.h"
#include "Core/PGameObject.h"
#include "Game/PCarCatalogue.h"

namespace {

IPAIWorld* g_world = nullptr;

// Shared by every controller; they advance once per controller update with a car.
float g_leaderTimer[2] = {0.0f, 0.0f};

// 0 or 1 for a model of either side, -1 otherwise.
int SideOf(const std::string& model)
{
    const SPCarEntry* car = FindCarEntry(model);
    return car != nullptr ? car->side : -1;
}

// The vehicle AI's tuning: seconds, metres, radians of heading error, line counts along the track.
struct SPAITuning {
    float warmUp = 5.0f;          // drives straight on the last controls at the start
    float lineSearch = 100.0f;    // how far a track line is searched for
    float bendLookSpeed = 10.0f;  // above it the car looks ahead for bends
    int bendLookFirst = 8;        // the lines ahead whose direction counts as a bend
    int bendLookLast = 11;
    float sharpBend = 0.7f;       // a bend that sharp ahead brakes
    float centreGain = 0.2f;      // how hard the car steers back between the lines
    float turnAroundError = 1.5f; // facing that far off at speed, it reverses
    float brakeTurnSpeed = 5.0f;
    float maxError = 0.7f;        // the error steered against, at most (full lock)
    float brakeError = 0.6f;      // a turn that sharp at speed brakes
    float deadZone = 0.2f;        // smaller errors are not steered against
    float quietDeadZone = 0.1f;
    float turningThrottle = 1.0f / 3.0f;
    float quietThrottle = 0.2f;   // a quiet car's full throttle
    float stuckCheck = 1.5f;      // seconds between stuck checks
    float stuckMoveSq = 1.0f;     // moved less (squared) since the last check: stuck
    float leaderReach = 100.0f;   // an opponent this near can start the side's leader script
    float raceSlowThrottle = 0.4f;
    int raceBehindSearch = 100;   // lines searched behind and ahead for the reference line
    int raceAheadSearch = 50;
};
constexpr SPAITuning kTuning;

float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

float Distance(const Vec3& a, const Vec3& b)
{
    const Vec3 d = {a.x - b.x, a.y - b.y, a.z - b.z};
    return Vec3Length(d);
}

const std::string kListener = "action_listener";

}  // namespace

AI_Vehicle::AI_Vehicle() : m_lastUpdateTime(static_cast<float>(g_TotalTime)) {}

AI_Vehicle::~AI_Vehicle() = default;

void AI_Vehicle::SetWorld(IPAIWorld* world) { g_world = world; }

IPAIWorld& AI_Vehicle::World()
{
    if (g_world == nullptr)
        ReportMissingServices("the vehicle AI");
    return *g_world;
}

IPAIWorld* AI_Vehicle::GetWorldOrNull() { return g_world; }

IPAICar* AsAICar(CPGameObject* object) { return dynamic_cast<IPAICar*>(object); }

float AI_Vehicle::GetLeaderTimer(int side) { return side == 0 || side == 1 ? g_leaderTimer[side] : 0.0f; }

void AI_Vehicle::ResetLeaderTimers() { g_leaderTimer[0] = g_leaderTimer[1] = 0.0f; }

void AI_Vehicle::SetTrackLine(int32_t slot, SPSplineLine* line)
{
    if (slot == 0)
        m_line1 = line;
    else if (slot == 1)
        m_line3 = line;
    else if (slot == 2)
        m_line2 = line;
    IPAIWorld& world = World();
    m_track1 = world.GetSpline(0);
    m_track3 = world.GetSpline(2);
}

SPSplineLine* AI_Vehicle::GetTrackLine(int32_t slot) const
{
    switch (slot) {
    case 0:
        return m_line1;
    case 1:
        return m_line3;
    case 2:
        return m_line2;
    default:
        return nullptr;
    }
}

CPGameObject* AI_Vehicle::GetCar()
{
    if (m_car.IsValid())
        m_car->AddRef();
    return m_car.Get();
}

void AI_Vehicle::SetCar(CPGameObject* car)
{
    m_car = car;
    m_lastUpdateTime = static_cast<float>(g_TotalTime);
    // A new car starts as a new controller would: its warm-up drives straight on at full throttle,
    // not on the controls the last car was left with (reversing, say), and it is not backing out.
    m_warmUp = 0.0f;
    m_throttle = 1.0f;
    m_steering = 0.0f;
    m_backingOut = false;
    m_stuckTimer = 0.0f;
}

void AI_Vehicle::ReleaseCar() { m_car = nullptr; }

float AI_Vehicle::HeadingError(float angle) const
{
    const Vec3 t = {std::cos(angle), std::sin(angle), 0.0f};
    float e = SafeAcos(Vec3Dot(t, m_heading));
    if (t.x * m_heading.y - t.y * m_heading.x < 0.0f)
        e = -e;
    return e;
}

void AI_Vehicle::Update(const std::vector<CPGameObject*>& others)
{
    const float now = static_cast<float>(g_TotalTime);
    IPAICar* driven = AsAICar(m_car.Get());
    if (driven == nullptr || driven->IsDead()) {
        m_lastUpdateTime = now;
        return;
    }
    IPAICar& car = *driven;
    ReadCar(car);
    const float dt = now - m_lastUpdateTime;
    m_lastUpdateTime = now;
    if (!m_quiet) {
        g_leaderTimer[0] += g_DeltaTime;
        g_leaderTimer[1] += g_DeltaTime;
    }

    m_warmUp += dt;
    // The warm-up drives on the last controls: no track, no stuck check (a car still settling onto
    // its wheels at the start is not stuck).
    if (m_warmUp <= kTuning.warmUp) {
        car.SetControls(m_throttle, m_steering);
        return;
    }
    // Without the level's track there is nothing to follow: only the stuck check still applies.
    if (m_track1 != nullptr)
        FollowTrack(car, dt, others);
    CheckStuck(car, dt);
    ApplyControls(car);
}

void AI_Vehicle::ReadCar(const IPAICar& car)
{
    m_speed = car.GetSpeed();
    m_position = m_car->GetPosition();
    // The heading in plan: the track's directions are angles about the vertical, and a nose up
    // over a crest or in the air is no error to steer against (in the air steering pitches the
    // car, so it would pitch it further). A car pointing straight up or down keeps the last one.
    const Vec3 forward = car.GetHeading();
    const float flat = std::sqrt(forward.x * forward.x + forward.y * forward.y);
    if (flat > 1e-4f)
        m_heading = {forward.x / flat, forward.y / flat, 0.0f};
}

void AI_Vehicle::FollowTrack(IPAICar& car, float dt, const std::vector<CPGameObject*>& others)
{
    // The racing line lies between the track line (d1 to its one side) and the third line (d2).
    const int32_t w = std::max(1, static_cast<int32_t>(m_throttle * 2.0f));
    float d1 = kTuning.lineSearch;
    float d2 = kTuning.lineSearch;
    const float a = m_track1->FindClosestSplineLine(m_position, &d1, w, &m_line1, 0xff555555u);
    if (m_track3 != nullptr)
        m_track3->FindClosestSplineLine(m_position, &d2, w, &m_line3, 0xff0000ffu);
    if (d2 > 0.0f)
        d2 = -d2;

    float e = HeadingError(a);
    if (m_speed > kTuning.bendLookSpeed)
        BrakeForBends(car, e);

    const float total = -d1 - d2;
    const float s = total != 0.0f ? d1 / total : 0.0f;
    if (std::fabs(kTuning.centreGain * s) > std::fabs(e))
        e += dt * std::fabs(e) * Sign(s);
    else
        e += kTuning.centreGain * s * dt;

    m_throttle = std::fabs(e) > kTuning.turnAroundError && m_speed > kTuning.brakeTurnSpeed ? -1.0f : 1.0f;

    if (!m_quiet)
        SideActions(others);
    Steer(car, std::clamp(e, -kTuning.maxError, kTuning.maxError));

    if (!m_quiet)
        car.Spawn(false);
    RaceDistance();
}

void AI_Vehicle::BrakeForBends(IPAICar& car, float error)
{
    const SPSplineLine* line = m_line1;
    for (int i = 1; i <= kTuning.bendLookLast && line != nullptr; ++i) {
        line = line->ahead;
        if (i >= kTuning.bendLookFirst && line != nullptr &&
            std::fabs(HeadingError(line->direction) - error) > kTuning.sharpBend) {
            car.SetBrake(true);
            return;
        }
    }
    const SPCarEntry* entry = FindCarEntry(car.GetCarModel());
    if (!m_quiet && entry != nullptr && entry->trigger == ECarAction::AtSpeed)
        World().SendCommandByCategory(kListener, entry->action, "");
}

void AI_Vehicle::Steer(IPAICar& car, float error)
{
    if (std::fabs(error) >= kTuning.brakeError && m_speed > kTuning.brakeTurnSpeed) {
        car.SetBrake(true);
        m_throttle = -1.0f;
    } else {
        car.SetBrake(false);
    }
    if (std::fabs(error) > (m_quiet ? kTuning.quietDeadZone : kTuning.deadZone)) {
        m_steering = error * std::fabs(error) / kTuning.maxError;
        m_throttle *= kTuning.turningThrottle;
    } else {
        m_steering = 0.0f;
    }
}

void AI_Vehicle::CheckStuck(const IPAICar& car, float dt)
{
    m_stuckTimer += dt;
    if (car.IsLocked()) {
        // A car held on the grid has not moved because it may not: the check starts afresh when
        // it is let go. Counted as stuck it would back out at the start, into the car behind it.
        m_stuckTimer = 0.0f;
        m_lastPosition = m_position;
        m_backingOut = false;
    } else if (m_stuckTimer > kTuning.stuckCheck) {
        const Vec3 moved = {m_position.x - m_lastPosition.x, m_position.y - m_lastPosition.y,
                            m_position.z - m_lastPosition.z};
        if (!car.IsDead() && Vec3LengthSq(moved) < kTuning.stuckMoveSq && !m_backingOut) {
            m_throttle = -1.0f;
            m_backingOut = true;
        } else {
            m_backingOut = false;
        }
        m_stuckTimer = 0.0f;
        m_lastPosition = m_position;
    }
}

void AI_Vehicle::ApplyControls(IPAICar& car)
{
    if (m_backingOut) {
        if (m_throttle > 0.0f)
            m_throttle = -m_throttle;
        m_steering = -m_steering;
    }
    if (m_quiet && std::fabs(m_throttle) == 1.0f)
        m_throttle *= kTuning.quietThrottle;
    car.SetControls(m_throttle, m_steering);
}

void AI_Vehicle::SideActions(const std::vector<CPGameObject*>& others)
{
    const SPCarEntry* entry = FindCarEntry(AsAICar(m_car.Get())->GetCarModel());
    if (entry == nullptr)
        return;
    const int side = entry->side;
    auto opposes = [&](CPGameObject* other) {
        const IPAICar* car = AsAICar(other);
        return car != nullptr && other != m_car.Get() && SideOf(car->GetCarModel()) == 1 - side;
    };
    std::vector<CPGameObject*> opposing;
    for (CPGameObject* other : others)
        if (opposes(other))
            opposing.push_back(other);
    if (CPGameObject* player = World().GetPlayer(); opposes(player))
        opposing.push_back(player);

    const SPCarSide& team = CarSide(side);
    for (CPGameObject* other : opposing) {
        const float distance = Distance(m_position, other->GetPosition());
        if (Notices(*entry, *other, distance))
            World().SendCommandByCategory(kListener, entry->action, "");

        if (g_leaderTimer[side] > team.leaderDelay && distance < kTuning.leaderReach) {
            // The car's handle, as scripts know it: its id, which names no other object once the car
            // is gone.
            World().SendCommandByName(team.leader, "start", m_car->GetHandleText());
            g_leaderTimer[side] = 0.0f;
        }
    }
}

bool AI_Vehicle::Notices(const SPCarEntry& entry, CPGameObject& other, float distance) const
{
    switch (entry.trigger) {
    case ECarAction::SeenAhead:
    case ECarAction::SeenBehind: {
        const bool behind = entry.trigger == ECarAction::SeenBehind;
        SPRayHit ray;
        ray.origin = m_position;
        ray.direction = behind ? Vec3{-m_heading.x, -m_heading.y, -m_heading.z} : m_heading;
        ray.distance = entry.actionRange;
        return other.HitTest(ray);
    }
    case ECarAction::Near:
        return distance < entry.actionRange;
    case ECarAction::AtSpeed:
        break;
    }
    return false;
}

void AI_Vehicle::RaceDistance()
{
    const SPSplineLine* reference = World().GetReferenceLine();
    if (reference == nullptr || m_line1 == nullptr)
        return;
    const SPSplineLine* line = m_line1;
    for (int n = 1; n <= kTuning.raceBehindSearch; ++n) {
        line = line->behind;
        if (line == nullptr)
            break;
        if (line == reference) {
            if (n > m_brakeDistance)
                AsAICar(m_car.Get())->SetBrake(true);
            else if (n > m_slowDistance)
                m_throttle *= kTuning.raceSlowThrottle;
            return;
        }
    }
    line = m_line1;
    for (int n = 1; n <= kTuning.raceAheadSearch; ++n) {
        line = line->ahead;
        if (line == nullptr)
            return;
        if (line == reference) {
            if (n < m_slowDistance)
                m_throttle *= kTuning.raceSlowThrottle;
            return;
        }
    }
}
