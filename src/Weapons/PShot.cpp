#include "Weapons/PShot.h"

#include <algorithm>

#include <climits>
#include <cstdlib>

#include "Core/Geometry.h"
#include "Core/PTokenizer.h"
#include "Render/PRenderObject.h"
#include "Weapons/PWeaponsSystem.h"
#include "Weapons/WeaponsResources.h"
#include "Weapons/WeaponsServices.h"

CPShot::CPShot(const std::string& prototypeName)
    : CPGameObject("CPShot"), m_prototypeName(prototypeName), m_renderObject(new CPRenderObject(this))
{
    SetVisual(m_renderObject);
    SetVisualType(kVisualMesh);
}

CPShot::~CPShot()
{
    // A shot owns what it copied from its model (its visual and nodes); its kinds have let go of
    // the visuals they hold apart, and its own render object goes last.
    if (GetVisual() == m_renderObject)
        SetVisual(nullptr);
    ::DeleteObjectParts(*this);
    delete m_renderObject;
    CNSound* sound = m_launchSound.Get();
    m_launchSound = nullptr;
    if (m_ownsSound)
        delete sound;
}

CPSmartPointer<CPRenderObject> CPShot::GetRenderObject() const { return m_renderObject; }

bool CPShot::CopyModel(CPGameObject& target, const std::string& name, int32_t layerBase)
{
    // Raw: no counted holder may outlive the tree it counts.
    CPGameObject* model = Resources().LoadRenderObject(name, layerBase).Get();
    if (!model)
        return false;
    target.CopyFrom(CPSmartPointer<CPGameObject>(model));
    ::DeleteObjectTree(model);
    return true;
}

IPWeaponsServices& CPShot::Services()
{
    CPWeaponsSystem* weapons = CPWeaponsSystem::GetInstance();
    if (!weapons)
        ReportMissingServices("a shot without the weapons system");
    return weapons->GetServices();
}

CPWeaponsResources& CPShot::Resources()
{
    static CPWeaponsResources managers;
    CPWeaponsSystem* weapons = CPWeaponsSystem::GetInstance();
    return weapons ? weapons->GetResources() : managers;
}

const std::string& CPShot::Group(const std::vector<std::string>& groups, size_t index)
{
    static const std::string empty;
    return index < groups.size() ? groups[index] : empty;
}

float CPShot::GroupFloat(const std::vector<std::string>& groups, size_t index)
{
    return std::strtof(Group(groups, index).c_str(), nullptr);
}

int32_t CPShot::GroupInt(const std::vector<std::string>& groups, size_t index)
{
    // Clamped rather than left to overflow on an absurd number in the data.
    const long value = std::strtol(Group(groups, index).c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t CPShot::GroupCount(const std::vector<std::string>& groups, size_t index, int32_t most)
{
    return std::clamp(GroupInt(groups, index), 0, most);
}

bool CPShot::Init(const std::vector<std::string>& groups)
{
    // A line with no parameter text at all has no sound group either.
    if (groups.empty())
        return true;
    CPTokenizer fields(groups.back(), ",", true);
    std::string marker;
    fields.GetNextToken(m_soundFile);
    fields.GetNextToken(marker);
    if (m_soundFile == "none")
        return true;
    m_sound2D = marker == "2d";
    m_launchSound = Resources().GetSound(m_soundFile, !m_sound2D);
    m_ownsSound = m_launchSound.IsValid();
    return true;
}

// The topmost object, not GetRoot's first one with a script: a car's script sits on its body node.
void CPShot::TakeShooter(const CPSmartPointer<CPGameObject>& owner)
{
    CPSmartPointer<CPGameObject> top = owner;
    while (top.IsValid() && top->GetParent().IsValid())
        top = top->GetParent();
    m_shooter = top.Get();
}

void CPShot::Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                    void*)
{
    TakeShooter(owner);
    m_damage = damage;
    m_launchPosition = position;
    m_launchDirection = direction;
    const Vec3 n = Vec3Normalize(direction);
    SetRotationRecursive(QuatRotationAxis(Vec3(n.z, 0.0f, -n.x), -SafeAcos(-n.y)));
    if (!m_launchSound.IsValid())
        return;
    if (!m_sound2D)
        Resources().SetSoundPosition(m_launchSound, position, Vec3(0.0f, 0.0f, 0.0f));
    Resources().RestartSound(m_launchSound.Get());
}

void CPShot::CopyTo(const CPSmartPointer<CPShot>& clone) const
{
    clone->m_launchSound = m_launchSound;
    clone->m_sound2D = m_sound2D;
}

void CPShot::PlaceRibbon(CPRenderObject& beam, const Vec3& tail, const Vec3& head, float halfWidth, const float* headU)
{
    std::vector<SPVertex> vertices = beam.GetWorldVertices();
    if (vertices.size() != 4)
        return;
    Vec3 eye(0.0f, 0.0f, 0.0f);
    Services().GetCameraEye(eye);
    const Vec3 side = Vec3Normalize(Vec3Cross(head - tail, eye - tail)) * halfWidth;
    const Vec3 corners[4] = {tail + side, head + side, head - side, tail - side};
    for (size_t i = 0; i < 4; ++i) {
        vertices[i].x = corners[i].x;
        vertices[i].y = corners[i].y;
        vertices[i].z = corners[i].z;
    }
    if (headU) {
        vertices[1].u = *headU;
        vertices[2].u = *headU;
    }
    // The corners are already in world space: the drawn list must not be rebuilt from the
    // shot's matrices over them. A picture between two steps shows the ribbon between them.
    beam.SetWorldGeometry(std::move(vertices), beam.GetIndices());
    SetMatricesValid(false);
}

void CPShot::SpawnShotAt(const std::string& name, const Vec3& at, const Vec3& direction)
{
    if (CPWeaponsSystem* weapons = CPWeaponsSystem::GetInstance())
        weapons->CreateShot(name, &at, &direction, -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
}
