/*
 * Acts as the single set of game-side services: the constructor records itself as the instance,
 * and Install then hands it to the physics world, weapons system and vehicle AI, and gives the
 * bloom a velocity source. Every level question goes through Level(), which reads
 * CPLevel::GetInstance rather than m_level; a missing level, audio, script manager or game data
 * turns each call into a no-op or an empty answer. Money, kills and super charges are read from
 * and written to CPGameData. Unlike Level(), m_level owns the current level, and the lens flare
 * and menu camera are owned here too. The destructor frees these first and only then takes the
 * services back from the systems.
 */
#include "Game/PGameServices.h"

#include "Game/PGameData.h"
#include "Game/PLevel.h"
#include "Game/PLevelBranch.h"
#include "Game/PPlayer.h"
#include "Game/PVehicle.h"
#include "Interface/PLensFlare.h"
#include "Particles/PParticlesManager.h"
#include "Physics/PPhysicData.h"
#include "Physics/PPhysics.h"
#include "Platform/System.h"
#include "Render/Bloom.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRender.h"
#include "Script/PScriptManager.h"
#include "Sound/NAudio.h"
#include "Weapons/PWeaponsSystem.h"

CPGameServices* CPGameServices::s_instance = nullptr;

namespace {

// Tested as a mask on the vehicle type, so a car of type 6 (6 & 4 = 4) counts as traffic while
// type 3 does not.
constexpr int32_t kTrafficBit = 4;
// Debris bodies: kind 5 and the user word the shots' contacts know them by.
constexpr int kDebrisMaterial = 5;
constexpr uint32_t kDebrisUserWord = 3;
// The kind that SetRigidBody activates a body with; nothing else here uses it.
constexpr int kMineMaterial = 1;

// Both a null object and physic data that is not a CPPhysicData give null, and every caller below
// treats that as "no physics" and does nothing.
CPPhysicData* DataOf(const CPGameObject* object)
{
    return object ? dynamic_cast<CPPhysicData*>(object->GetPhysicData().Get()) : nullptr;
}

// The speed blur's input: the velocity of the level's player car.
bool PlayerCarVelocity(Vec3* velocity)
{
    // Returns false without touching *velocity when there is no level or its player is not a
    // CPPlayer.
    const CPLevel* level = CPLevel::GetInstance();
    const auto* player = level ? dynamic_cast<const CPPlayer*>(level->GetPlayer()) : nullptr;
    if (!player)
        return false;
    *velocity = player->GetCarVelocity();
    return true;
}

} // namespace

// A later instance replaces this pointer; the destructor clears it only while it still points
// here.
CPGameServices::CPGameServices() { s_instance = this; }

CPGameServices::~CPGameServices()
{
    // The level may still ask these services as it stops, so it goes before they are taken back.
    DeleteLevel();
    FreeDefaultCamera();
    // Each hand-back first checks that the system still holds this object, so services installed
    // by another instance later are left alone.
    if (CPPhysics* physics = CPPhysics::GetInstance(); physics && physics->GetServicesOrNull() == this)
        physics->SetServices(nullptr);
    if (CPWeaponsSystem* weapons = CPWeaponsSystem::GetInstance(); weapons && weapons->GetServicesOrNull() == this)
        weapons->SetServices(nullptr);
    if (AI_Vehicle::GetWorldOrNull() == this)
        AI_Vehicle::SetWorld(nullptr);
    if (s_instance == this)
        s_instance = nullptr;
}

// Systems that do not exist yet are skipped, so they only get these services from a later Install.
// The bloom receives a free function that reads CPLevel's instance, not this object, which is why
// the destructor leaves it set.
void CPGameServices::Install()
{
    if (CPPhysics* physics = CPPhysics::GetInstance())
        physics->SetServices(this);
    if (CPWeaponsSystem* weapons = CPWeaponsSystem::GetInstance())
        weapons->SetServices(this);
    AI_Vehicle::SetWorld(this);
    if (CPRender* render = CPRender::GetInstance(); render && render->GetBloom())
        render->GetBloom()->SetVelocitySource(&PlayerCarVelocity);
}

// Reads the engine's level instance rather than m_level, so answers follow whatever CPLevel
// reports as current.
CPLevel* CPGameServices::Level() { return CPLevel::GetInstance(); }

// --- What these services own -------------------------------------------------------------------

CPLevel& CPGameServices::NewLevel()
{
    // The old level is unloaded and freed before the new one is constructed, so two levels never
    // exist at once.
    DeleteLevel();
    m_level = std::make_unique<CPLevel>();
    return *m_level;
}

CPLevel* CPGameServices::LoadLevel(const std::string& name, std::string& error)
{
    CPLevel& level = NewLevel();
    if (level.Load(name))
        return &level;
    // The error is copied out before DeleteLevel destroys the level that holds it.
    error = level.GetLastError();
    DeleteLevel();
    return nullptr;
}

void CPGameServices::DeleteLevel()
{
    if (!m_level)
        return;
    // Unloaded while it is still the current level: what it stops and frees may ask for it.
    m_level->Unload();
    m_level.reset();
    m_lensFlare.reset();
}

CPLensFlare* CPGameServices::NewLensFlare()
{
    if (!m_level)
        return nullptr;
    // The level is pointed at the new flare before the move-assignment frees any previous one, so
    // it never holds a freed flare.
    auto flare = std::make_unique<CPLensFlare>();
    m_level->SetLensFlare(flare.get());
    m_lensFlare = std::move(flare);
    return m_lensFlare.get();
}

CPPerspectiveCamera& CPGameServices::DefaultCamera()
{
    // Made lazily, so services that never show a menu never allocate a camera.
    if (!m_defaultCamera)
        m_defaultCamera = std::make_unique<CPPerspectiveCamera>();
    return *m_defaultCamera;
}

void CPGameServices::FreeDefaultCamera()
{
    if (!m_defaultCamera)
        return;
    // The renderer keeps a bare pointer to the camera of each layer.
    if (CPRender* render = GetRender()) {
        // Layers are gathered first and cleared in a second pass, so SetLayerCamera never runs
        // while the layer container is being walked.
        std::vector<int> showing;
        for (const auto& [layer, entry] : render->GetLayers()) {
            if (entry.camera == m_defaultCamera.get())
                showing.push_back(layer);
        }
        for (const int layer : showing)
            render->SetLayerCamera(layer, nullptr);
    }
    m_defaultCamera.reset();
}

// --- Shared ----------------------------------------------------------------------------------

CPGameObject* CPGameServices::GetPlayer() const
{
    const CPLevel* level = Level();
    return level ? level->GetPlayer() : nullptr;
}

void CPGameServices::SendCommandByName(const std::string& script, const std::string& command,
                                       const std::string& params)
{
    // Without a script manager the command is dropped silently.
    if (CPScriptManager* scripts = GetScriptManager())
        scripts->SendCommandByName(script, command, params);
}

void CPGameServices::SendCommandByCategory(const std::string& category, const std::string& command,
                                           const std::string& params)
{
    if (CPScriptManager* scripts = GetScriptManager())
        scripts->SendCommandByCategory(category, command, params);
}

void CPGameServices::ApplyImpulse(CPGameObject* object, const Vec3& point, const Vec3& impulse)
{
    // Only objects with a rigid body are pushed; an object that has only an animated body is
    // ignored.
    if (CPPhysicData* data = DataOf(object); data && data->GetRigidBody())
        data->ApplyImpulse(&point, &impulse);
}

void CPGameServices::CreateShot(const std::string& prototype, const Vec3& position, const Vec3& direction,
                                float amount)
{
    if (CPWeaponsSystem* weapons = CPWeaponsSystem::GetInstance())
        weapons->CreateShot(prototype, &position, &direction, amount, CPSmartPointer<CPGameObject>(), nullptr);
}

// --- Physics and cars ------------------------------------------------------------------------

int CPGameServices::GetLevelIndex() const
{
    const CPLevel* level = Level();
    return level ? level->GetLevelNumber() : 0;
}

bool CPGameServices::IsLevelStarted() const
{
    const CPGameData* data = CPGameData::GetInstance();
    return data && data->m_levelStarted;
}

bool CPGameServices::InDustZone(float x) const
{
    const CPLevel* level = Level();
    return level && level->InDustZone(x);
}

bool CPGameServices::IsTunnelBody(const PhysAnimatedBody* body) const { return ::IsTunnelBody(body); }

bool CPGameServices::IsTrafficVehicle(const CPGameObject* vehicle) const
{
    // The const_cast exists only because AsVehicle takes a non-const pointer; the car is only
    // read.
    const IPVehicle* car = AsVehicle(const_cast<CPGameObject*>(vehicle));
    return car && (car->GetType() & kTrafficBit) != 0;
}

std::string CPGameServices::GetSoundName(const CPGameObject* vehicle) const
{
    const IPVehicle* car = AsVehicle(const_cast<CPGameObject*>(vehicle));
    return car ? car->GetCarModel() : std::string();
}

void CPGameServices::SetCameraBoostTimer(float seconds)
{
    // Before the level has a camera, the timer has nowhere to go and the call does nothing.
    if (CPLevel* level = Level(); level && level->PeekCamera())
        level->PeekCamera()->m_impactTimer = seconds;
}

CPSmartPointer<CNSound> CPGameServices::CreateSound(const std::string& file, bool is3D, bool forceNew)
{
    CNAudio* audio = CNAudio::GetInstance();
    return audio ? audio->CreateSound(file, is3D, forceNew) : CPSmartPointer<CNSound>();
}

void CPGameServices::SetMinMaxDistance(const CPSmartPointer<CNSound>& sound, float minDistance, float maxDistance)
{
    if (CNAudio* audio = CNAudio::GetInstance())
        audio->SetMinMaxDistance(sound, minDistance, maxDistance);
}

bool CPGameServices::IsPlaying(CNSound* sound) const { return sound && sound->IsPlaying(); }

void CPGameServices::Play(CNSound* sound, bool loop)
{
    // The loop flag maps onto kSoundPlayLooping; otherwise the play flags are 0.
    if (sound)
        sound->Play(0, loop ? kSoundPlayLooping : 0);
}

void CPGameServices::Stop(CNSound* sound)
{
    if (sound)
        sound->Stop();
}

void CPGameServices::Rewind(CNSound* sound)
{
    if (sound)
        sound->Rewind();
}

void CPGameServices::SetFrequencyScale(CNSound* sound, float scale)
{
    if (sound)
        sound->SetFrequencyScale(scale);
}

void CPGameServices::PlayNamedSound(const std::string& name)
{
    if (CNAudio* audio = CNAudio::GetInstance())
        audio->PlaySound(name, false);
}

CPSmartPointer<CNSound> CPGameServices::GetNamedSound(const std::string& name)
{
    CNAudio* audio = CNAudio::GetInstance();
    return audio ? audio->GetSound(name) : CPSmartPointer<CNSound>();
}

void CPGameServices::AddParticleSystem(const SPParticleSpawn& request)
{
    if (CPParticlesManager* particles = CPParticlesManager::GetInstance())
        particles->AddParticleSystem(request);
}

void CPGameServices::AddDebugLine(uint32_t colour, const Vec3& from, const Vec3& to)
{
    if (CPRender* render = CPRender::GetInstance())
        render->AddDebugLine(colour, &from, &to);
}

// --- Shots -----------------------------------------------------------------------------------

bool CPGameServices::CrossRay(SPRayHit& ray, Vec3& endPoint, bool withPlayer)
{
    // Without a level the ray meets nothing and endPoint is its far end: origin (0,0,0), direction
    // (1,0,0) and distance 50 give (50,0,0) and false.
    const CPLevel* level = Level();
    if (!level) {
        endPoint = ray.origin + ray.direction * ray.distance;
        return false;
    }
    return withPlayer ? level->Queries().CrossInterfaceRay(ray, endPoint)
                      : level->Queries().CrossPlayerRay(ray, endPoint);
}

bool CPGameServices::HitTestCars(SPRayHit& ray)
{
    const CPLevel* level = Level();
    return level && level->Queries().HitTestCars(ray);
}

std::vector<CPSmartPointer<CPGameObject>> CPGameServices::GetObjectsInSphere(const Vec3& centre, float radius)
{
    std::vector<CPSmartPointer<CPGameObject>> found;
    if (const CPLevel* level = Level())
        level->Queries().GetObjectsInSphere(centre, radius, found);
    return found;
}

// The homing rockets' targets. The engine's rule answers from the level's second list of moving
// objects, which no level fills, so a rocket never took one: the level's cars and creatures answer.
std::vector<CPSmartPointer<CPGameObject>> CPGameServices::GetObjectsInWedge(const Vec3& apex, const Vec3& a,
                                                                            const Vec3& b)
{
    std::vector<CPSmartPointer<CPGameObject>> found;
    if (const CPLevel* level = Level())
        level->Queries().GetObjectsInWedge(apex, a, b, found);
    return found;
}

bool CPGameServices::GetCameraEye(Vec3& eye)
{
    const CPLevel* level = Level();
    if (!level || !level->PeekCamera())
        return false;
    eye = level->PeekCamera()->GetPerspectiveCamera()->m_eye;
    return true;
}

void CPGameServices::DamageObject(CPGameObject* object, const Vec3& point, const Vec3& direction, float amount,
                                  CPGameObject* shooter, bool quiet)
{
    // A null object does nothing. A CPPlayer hit directly takes the whole hit through TakeHit and
    // is not also damaged as a plain object.
    if (!object)
        return;
    if (auto* vehicle = dynamic_cast<CPPlayer*>(object)) {
        vehicle->TakeHit(point, direction, amount, quiet, shooter);
        return;
    }
    object->ApplyDamage(point, direction, amount, false, quiet);
    // A ray strikes whichever node of a car's model it meets first (body, cabin, wheel); the node
    // tells its own script, and the car it belongs to keeps the account.
    for (CPSmartPointer<CPGameObject> up = object->GetParent(); up.IsValid(); up = up->GetParent()) {
        if (auto* vehicle = dynamic_cast<CPPlayer*>(up.Get())) {
            vehicle->AddDamage(amount, shooter);
            break;
        }
    }
}

bool CPGameServices::HasRigidBody(const CPGameObject& object)
{
    const CPPhysicData* data = DataOf(&object);
    return data && data->GetRigidBody();
}

void CPGameServices::SetRigidBody(CPGameObject* object)
{
    if (CPPhysicData* data = DataOf(object))
        data->Activate(kMineMaterial);
}

void CPGameServices::SetRigidParticle(CPGameObject* object)
{
    if (CPPhysicData* data = DataOf(object))
        data->SetParticle(true);
}

void CPGameServices::EnablePhysics(CPGameObject* object)
{
    CPPhysicData* data = DataOf(object);
    if (!data)
        return;
    // Only objects with neither body get a new one, made as debris and tagged with the user word
    // the shots' contacts check. Objects that already have a rigid or animated body keep it, and
    // in every case the world is told to enable the object.
    if (!data->GetRigidBody() && !data->GetAnimatedBody()) {
        data->Activate(kDebrisMaterial);
        // If Activate made no rigid body, no tag is written.
        if (PhysRigidBody* body = data->GetRigidBody())
            body->SetUserData(kDebrisUserWord);
    }
    if (CPPhysics* physics = CPPhysics::GetInstance())
        physics->EnableObject(object);
}

void CPGameServices::DisablePhysics(CPGameObject* object)
{
    CPPhysicData* data = DataOf(object);
    if (!data)
        return;
    // The body is deactivated before the physics world is told to disable the object.
    data->Deactivate();
    if (CPPhysics* physics = CPPhysics::GetInstance())
        physics->DisableObject(object);
}

bool CPGameServices::GetPlayerArmour(float& armour, float& maximum)
{
    const IPVehicle* vehicle = AsVehicle(GetPlayer());
    return vehicle && vehicle->GetArmour(armour, maximum);
}

void CPGameServices::SetPlayerArmour(float armour)
{
    if (IPVehicle* vehicle = AsVehicle(GetPlayer()))
        vehicle->SetArmour(armour);
}

float CPGameServices::GetMoney()
{
    const CPGameData* data = CPGameData::GetInstance();
    // Without game data, money reads as 0, and SetMoney below drops the value.
    return data ? data->m_money : 0.0f;
}

void CPGameServices::SetMoney(float money)
{
    if (CPGameData* data = CPGameData::GetInstance())
        data->m_money = money;
}

int32_t CPGameServices::GetSuperCharges()
{
    const CPGameData* data = CPGameData::GetInstance();
    // Charges live in the committed set-up, not the current one being edited in the shop.
    return data ? data->m_committedSetup.superWeaponCount : 0;
}

void CPGameServices::SetSuperCharges(int32_t charges)
{
    if (CPGameData* data = CPGameData::GetInstance())
        data->m_committedSetup.superWeaponCount = charges;
}

bool CPGameServices::GetMineRadius(const std::string& name, float& radius)
{
    const CPGameData* data = CPGameData::GetInstance();
    if (!data)
        return false;
    const auto found = data->m_mines.items.find(name);
    if (found == data->m_mines.items.end())
        return false;
    // The seventh number of the record, counting the price as the first.
    radius = found->second.value6;
    return true;
}

// --- Creatures -------------------------------------------------------------------------------

bool CPGameServices::CrossInterfaceRay(SPRayHit& ray) const
{
    const CPLevel* level = Level();
    Vec3 end;
    // The end point is filled but thrown away; only whether the ray hit matters to the caller.
    return level && level->Queries().CrossInterfaceRay(ray, end);
}

void CPGameServices::PlaySound(const std::string& name)
{
    if (name.empty())
        return;
    CPSmartPointer<CNSound> sound = GetNamedSound(name);
    if (!sound.IsValid())
        return;
    // A sound that is already playing is stopped and rewound so it starts again from the
    // beginning; it always plays once, never looping.
    if (sound->IsPlaying()) {
        sound->Stop();
        sound->Rewind();
    }
    sound->Play(0, 0);
}

float CPGameServices::AddMoney(float amount)
{
    CPGameData* data = CPGameData::GetInstance();
    if (!data)
        return 0.0f;
    // Returns the new balance: 100 plus -30 gives 70. Without game data nothing is added and 0
    // comes back.
    data->m_money += amount;
    return data->m_money;
}

void CPGameServices::AddKill()
{
    if (CPGameData* data = CPGameData::GetInstance())
        ++data->m_kills;
}

int CPGameServices::Rand() { return Platform::Rand(); }

// --- Vehicle AI ------------------------------------------------------------------------------

CPTrackSpline* CPGameServices::GetSpline(int index) const
{
    const CPLevel* level = Level();
    // Null without a level; whether the index is in range is left to the level.
    return level ? level->GetSpline(index) : nullptr;
}

// No operation of the level sets a reference line: the race-distance rule never applies.
SPSplineLine* CPGameServices::GetReferenceLine() const { return nullptr; }
