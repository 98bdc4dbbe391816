#pragma once
#include <string>
#include <vector>

#include "Core/PGameObject.h"
#include "Core/PSmartPointer.h"
#include "Platform/Math.h"
#include "Sound/NSound.h"

class CPRenderObject;
class CPWeaponsResources;
class IPWeaponsServices;

// The base of every projectile and weapon effect. The weapons system builds a prototype from a
// line of the weapons file (Init), hands out copies (Clone), launches them, updates them once a
// frame until Update answers false, and pools them for the next launch. A kind's Launch must reset
// every per-flight value, since pooled shots are relaunched as they are.
class CPShot : public CPGameObject {
public:
    explicit CPShot(const std::string& prototypeName);
    ~CPShot() override;

    virtual CPSmartPointer<CPShot> Clone() = 0;
    virtual bool Update() = 0;
    const std::string& GetPrototypeName() const { return m_prototypeName; }
    // Reads the sound group, the last group of the line.
    virtual bool Init(const std::vector<std::string>& groups);
    // Orients the shot so that its model's -Y axis points along the direction, and plays the
    // launch sound. The position is left to the kind.
    virtual void Launch(const Vec3& position, const Vec3& direction, float damage,
                        const CPSmartPointer<CPGameObject>& owner, void* extra);

    // Gives the clone this shot's launch sound (shared) and its 2D flag.
    void CopyTo(const CPSmartPointer<CPShot>& clone) const;

    // The vehicle or creature that fired the shot: the topmost object above the owner it was
    // launched with (an explosion takes its rocket's), null for none. Kept as an address the game only
    // compares with its cars.
    CPGameObject* GetShooter() const { return m_shooter; }
    const Vec3& GetLaunchPosition() const { return m_launchPosition; }
    const Vec3& GetLaunchDirection() const { return m_launchDirection; }
    float GetDamage() const { return m_damage; }
    CPSmartPointer<CNSound> GetLaunchSound() const { return m_launchSound; }
    const std::string& GetSoundFile() const { return m_soundFile; }
    bool IsSound2D() const { return m_sound2D; }
    CPSmartPointer<CPRenderObject> GetRenderObject() const;
    // True for the shot whose Init loaded the launch sound: it frees the sound, so its copies
    // must go before it.
    bool OwnsSound() const { return m_ownsSound; }

    // The game services of the running weapons system (a wiring fault when there are none), and
    // the engine's managers as the weapons system reaches them.
    static IPWeaponsServices& Services();
    static CPWeaponsResources& Resources();

protected:
    // A group by position; a group the line does not have reads as empty.
    static const std::string& Group(const std::vector<std::string>& groups, size_t index);
    static float GroupFloat(const std::vector<std::string>& groups, size_t index);
    static int32_t GroupInt(const std::vector<std::string>& groups, size_t index);
    // A count of things a launch makes (sprites, particles, trails): 0 to most. Each kind keeps
    // its counts to what it can show, so a damaged line cannot ask for millions.
    static int32_t GroupCount(const std::vector<std::string>& groups, size_t index, int32_t most);
    // Lays the four vertices of a beam as a camera-facing ribbon from tail to head, in world space;
    // headU, when given, is the head's texture coordinate.
    void PlaceRibbon(CPRenderObject& beam, const Vec3& tail, const Vec3& head, float halfWidth, const float* headU);
    // Loads the named object description and copies it into target (the shot, or a node of its
    // own). The loaded tree is only the copy's template: it is freed once copied. False when
    // nothing loaded (target is left as it was).
    static bool CopyModel(CPGameObject& target, const std::string& name, int32_t layerBase);
    // Fires the named shot (an impact) at a point, with no owner.
    static void SpawnShotAt(const std::string& name, const Vec3& at, const Vec3& direction);
    void TakeShooter(const CPSmartPointer<CPGameObject>& owner);

    Vec3 m_launchPosition;
    Vec3 m_launchDirection;

private:
    std::string m_prototypeName;
    CPSmartPointer<CNSound> m_launchSound;
    std::string m_soundFile;
    float m_damage = -1.0f;
    CPGameObject* m_shooter = nullptr;
    bool m_sound2D = false;
    bool m_ownsSound = false;
    CPRenderObject* m_renderObject;
};
