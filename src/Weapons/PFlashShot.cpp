#include "Weapons/PFlashShot.h"

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Render/PRenderObject.h"
#include "Weapons/WeaponsResources.h"
#include "Weapons/WeaponsServices.h"

namespace {
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr float kRiseRate = 1000.0f;
constexpr float kFallRate = 255.0f;
constexpr float kRiseLimit = 0.2f;
constexpr float kHoldUntil = 1.0f;
constexpr float kFallLimit = 2.0f;
}

bool CPSuperShot::Init(const std::vector<std::string>& groups)
{
    m_flashSoundName = Group(groups, 0);
    CPSmartPointer<CPRenderObject> quad = GetRenderObject();
    SetVisualType(kVisualMesh);
    SetVisual(quad.Get());
    quad->SetMaterial(Resources().GetMaterial(kFlashLayer, "super.fx", {}));
    // The quad keeps the screen size of this moment.
    const float w = static_cast<float>(Config::screenWidth);
    const float h = static_cast<float>(Config::screenHeight);
    const float corners[4][2] = {{0.0f, 0.0f}, {w, 0.0f}, {w, h}, {0.0f, h}};
    std::vector<SPVertex> vertices(4);
    for (size_t i = 0; i < vertices.size(); ++i) {
        vertices[i] = SPVertex{};
        vertices[i].x = corners[i][0];
        vertices[i].y = corners[i][1];
        vertices[i].diffuse = 0xFFFFFFFFu;
    }
    quad->SetGeometry(std::move(vertices), {0, 1, 2, 0, 2, 3});
    return CPShot::Init(groups);
}

CPSmartPointer<CPShot> CPSuperShot::Clone()
{
    CPSuperShot* clone = new CPSuperShot(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyTo(held);
    // The clone's own render object takes the copy, so that it is freed with the shot.
    CPSmartPointer<CPRenderObject> quad = clone->GetRenderObject();
    quad->CopyFrom(*GetRenderObject());
    quad->SetOwner(clone);
    clone->SetVisual(quad.Get());
    clone->SetVisualType(kVisualMesh);
    clone->m_flashSoundName = m_flashSoundName;
    return held;
}

// The scripts that answer the flash ("say_super") hear whose super weapon it is: the handle of the
// car that set it off, or nothing. They blow up the cars it reaches in that car's name, so a wreck
// it makes counts as that car's kill, as its guns' wrecks do.
void CPSuperShot::Launch(const Vec3& position, const Vec3& direction, float damage,
                         const CPSmartPointer<CPGameObject>& owner, void*)
{
    CPShot::Launch(position, direction, damage, owner, nullptr);
    m_flashTime = 0.0f;
    m_flashState = kRising;
    m_flashLevel = 0.0f;
    SetColour(kOpaqueBlack);
    IPWeaponsServices& services = Services();
    CPSmartPointer<CNSound> sound = Resources().GetNamedSound(m_flashSoundName);
    if (sound.IsValid())
        Resources().RestartSound(sound.Get());
    services.SendCommandByCategory("main", "say_super", GetShooter() ? GetShooter()->GetHandleText() : "");
}

bool CPSuperShot::Update()
{
    m_flashTime += g_DeltaTime;
    bool alive = true;
    switch (m_flashState) {
    case kRising:
        m_flashLevel += g_DeltaTime * kRiseRate;
        if (m_flashLevel >= 255.0f || m_flashTime >= kRiseLimit) {
            m_flashLevel = 255.0f;
            m_flashState = kHolding;
        }
        break;
    case kHolding:
        if (m_flashTime >= kHoldUntil)
            m_flashState = kFalling;
        break;
    case kFalling:
        m_flashLevel -= g_DeltaTime * kFallRate;
        if (m_flashLevel <= 0.0f || m_flashTime >= kFallLimit) {
            m_flashLevel = 0.0f;
            m_flashState = kOver;
            alive = false;
        }
        break;
    default:
        break;
    }
    const uint32_t grey = static_cast<uint32_t>(static_cast<int32_t>(m_flashLevel)) & 0xFFu;
    SetColour(kOpaqueBlack + grey * 0x010101u);
    return alive;
}

void CPSuperShot::SetColour(uint32_t colour)
{
    CPSmartPointer<CPRenderObject> quad = GetRenderObject();
    std::vector<SPVertex> vertices = quad->GetWorldVertices();
    for (SPVertex& v : vertices)
        v.diffuse = colour;
    // The pixel corners are drawn as written, never through the shot's matrix.
    quad->SetGeometry(std::move(vertices), quad->GetIndices());
    SetMatricesValid(false);
}
