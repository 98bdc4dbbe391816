#include "Weapons/PGaussShot.h"

#include <algorithm>

#include "Core/FrameGlobals.h"
#include "Render/PRenderObject.h"
#include "Weapons/WeaponsServices.h"

namespace {
// Puts the next query just behind the struck face.
constexpr float kPastFace = 0.01f;
}

CPGaussShot::~CPGaussShot() { ReleaseBeam(); }

void CPGaussShot::ReleaseBeam()
{
    if (!m_beam)
        return;
    if (GetVisual() == m_beam)
        SetVisual(nullptr);
    delete m_beam;
    m_beam = nullptr;
}

bool CPGaussShot::Init(const std::vector<std::string>& groups)
{
    ReleaseBeam();
    m_beam = new CPRenderObject(this);
    InitBeam(groups, *m_beam);
    return CPShot::Init(groups);
}

CPSmartPointer<CPShot> CPGaussShot::Clone()
{
    CPGaussShot* clone = new CPGaussShot(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyTo(held);
    clone->CopyFrom(CPSmartPointer<CPGameObject>(this));
    clone->m_beam = dynamic_cast<CPRenderObject*>(clone->GetVisual().Get());
    CopyBeamTo(*clone);
    return held;
}

void CPGaussShot::Launch(const Vec3& position, const Vec3& direction, float damage,
                         const CPSmartPointer<CPGameObject>& owner, void*)
{
    CPShot::Launch(position, direction, damage, owner, nullptr);
    LaunchBeam(position, damage);
    m_struck = 0;
    m_struckBoxes.clear();
}

namespace {
// What a query struck, as a whole: a car's body or wheel moves with the car.
const CPGameObject* StruckTree(const SPRayHit& ray)
{
    return ray.hitOwner.IsValid() ? ray.hitOwner.Get() : ray.hitObject.Get();
}

int64_t IdOf(const CPGameObject* object) { return object ? object->GetId() : 0; }
} // namespace

bool CPGaussShot::Cross(const Vec3& from, float step, SPRayHit& ray) const
{
    ray = SPRayHit();
    ray.origin = from;
    ray.direction = m_launchDirection;
    ray.distance = step;
    // A player's beam never meets the player vehicle; an enemy's can.
    Vec3 end;
    return Services().CrossRay(ray, end, !m_playerShot);
}

// The head stops just behind the face it struck, to run on through the object next frame. An
// object that moved on along the beam meanwhile (a car driving away from the gun that fired at
// it) has left the head outside it again, and the head would strike the same face on every frame
// for as long as the object stayed on the beam's line, a full hit each time.
Vec3 CPGaussShot::MovedOnSinceStruck(const SPRayHit& ray) const
{
    const CPGameObject* met = StruckTree(ray);
    if (met == nullptr || met->GetId() != m_struck)
        return Vec3(0.0f, 0.0f, 0.0f);
    const Vec3 moved = met->GetPosition() - m_struckAt;
    return Vec3Dot(moved, m_launchDirection) > 0.0f ? moved : Vec3(0.0f, 0.0f, 0.0f);
}

// A query that meets again the object struck last frame, moved on along the beam, is made once
// more from where the head now stands inside it, so that the head runs on through it as through a
// standing one; the head keeps to the beam's line, carried on by the object's move along it, which
// does not count towards the beam's range.
bool CPGaussShot::UpdateFlying()
{
    float step = g_DeltaTime * m_speed;
    SPRayHit ray;
    bool hit = Cross(m_launchPosition, step, ray);
    const Vec3 moved = hit ? MovedOnSinceStruck(ray) : Vec3(0.0f, 0.0f, 0.0f);
    float along = Vec3Dot(moved, m_launchDirection);
    if (along > 0.0f)
        hit = Cross(m_launchPosition + moved, step, ray);
    m_struck = 0;
    for (int pass = 0; hit && StruckBefore(ray); ++pass) {
        PassThrough(ray, along);
        step -= ray.distance;
        along = 0.0f;
        if (pass + 1 == kPassesAFrame)
            return true;
        hit = Cross(m_launchPosition, step, ray);
    }
    if (!hit)
        return FlyClear(step, along);
    Strike(ray, along);
    return true;
}

// A straight head enters a box once. A box it struck that has moved across the beam since (a car
// rocking on its wheels or sinking on its springs, the beam running along its roof) can leave the
// head just outside the face it went in through, a hundredth of a unit behind it along a beam that
// grazes the face being a ten-thousandth below it; the next query meets that face again a little
// further on, and struck it on every frame for as long as the beam grazed it, a full hit each time.
bool CPGaussShot::StruckBefore(const SPRayHit& ray) const
{
    const int64_t box = IdOf(ray.hitObject.Get());
    return box != 0 && std::find(m_struckBoxes.begin(), m_struckBoxes.end(), box) != m_struckBoxes.end();
}

// Runs the head just behind the face of a box it struck before, as a strike does, without a hit.
void CPGaussShot::PassThrough(const SPRayHit& ray, float carried)
{
    RunHead(ray.distance, carried + kPastFace);
    RememberStruck(ray);
}

void CPGaussShot::RememberStruck(const SPRayHit& ray)
{
    const CPGameObject* tree = StruckTree(ray);
    m_struck = IdOf(tree);
    if (tree != nullptr)
        m_struckAt = tree->GetPosition();
}

void CPGaussShot::Strike(const SPRayHit& ray, float carried)
{
    const float d = ray.distance;
    const Vec3 hitPoint = ray.origin + m_launchDirection * d;
    RunHead(d, carried + kPastFace);
    const Vec3 normal(ray.hitPlane.a, ray.hitPlane.b, ray.hitPlane.c);
    const Vec3 push = Vec3Normalize(Vec3(normal.x, normal.y, 0.0f));
    RememberStruck(ray);
    m_struckBoxes.push_back(IdOf(ray.hitObject.Get()));
    Services().DamageObject(ray.hitObject.Get(), hitPoint, push, m_beamDamage, GetShooter(), false);
    SpawnImpact(normal);
}
