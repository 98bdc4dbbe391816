/*
 * Builds a new CNSound for every request, with the file name placed under Data\Sounds, and returns
 * it in a smart pointer. A sound that fails to load is deleted and an empty pointer is returned. A
 * 3D sound gets the default distances only if its parameters can be read.
 */
#include "Sound/NSoundCache.h"

#include "Core/PLog.h"

namespace {
CNSoundCache* g_soundCache = nullptr;
constexpr float kDefaultMinDistance = 1.0f;
constexpr float kDefaultMaxDistance = 1000.0f;
} // namespace

// The last cache constructed is the one GetInstance returns.
CNSoundCache::CNSoundCache(Platform::SoundDevice* device) : m_device(device) { g_soundCache = this; }

CNSoundCache::~CNSoundCache()
{
    if (g_soundCache == this)
        g_soundCache = nullptr;
}

CNSoundCache* CNSoundCache::GetInstance() { return g_soundCache; }

CPSmartPointer<CNSound> CNSoundCache::GetSound(const std::string& file, bool is3D, bool /*forceNew*/)
{
    auto* sound = new CNSound(m_device, "Data\\Sounds\\" + file, is3D ? CNSound::kMode3D : CNSound::kMode2D);
    if (!sound->IsValid()) {
        // Nobody else has seen it yet.
        delete sound;
        return {};
    }
    // These defaults apply only when the read succeeds; otherwise the buffer keeps its own
    // distances.
    if (is3D) {
        Platform::Sound3DParams params;
        if (REPORT_RESULT(sound->GetBuffer()->Get3DParams(params)) >= 0) {
            params.minDistance = kDefaultMinDistance;
            params.maxDistance = kDefaultMaxDistance;
            REPORT_RESULT(sound->GetBuffer()->Set3DParams(params));
        }
    }
    return CPSmartPointer<CNSound>(sound);
}
