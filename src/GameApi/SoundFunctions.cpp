/*
 * Script functions for named sound effects and for music. Each sound function looks its sound up
 * by name in the audio singleton and quietly does nothing when there is no audio instance or no
 * such sound. PlaySpecialSound3D places a sound at a point with zero velocity before playing it,
 * and UpdateSoundPosition moves it afterwards. The music functions drive the music singleton, and
 * all of them are found by name through the kSoundFunctions table.
 */
#include "GameApi/SoundFunctions.h"

#include "Script/ScriptArgs.h"
#include "Sound/NAudio.h"
#include "Sound/PMusic.h"

using namespace ScriptArgs;

namespace {

CPSmartPointer<CNSound> FindSound(const std::string& name)
{
    // Without an audio instance this gives an empty pointer, so every caller tests IsValid before
    // touching the sound.
    CNAudio* audio = CNAudio::GetInstance();
    return audio ? audio->GetSound(name) : CPSmartPointer<CNSound>();
}

void PlaceSound(const CPSmartPointer<CNSound>& sound, const Vec3& position, const Vec3& velocity)
{
    if (CNAudio* audio = CNAudio::GetInstance())
        audio->SetPositionVelocity(sound, position, velocity);
}

// Reads three stack slots in a row, first to first + 2, as x, y and z.
Vec3 ReadVector(lua_State* state, int first)
{
    return Vec3(ToFloat(state, first), ToFloat(state, first + 1), ToFloat(state, first + 2));
}

} // namespace

namespace GameApi {

int PlaySpecialSound(lua_State* state)
{
    const CPSmartPointer<CNSound> sound = FindSound(CheckString(state, 1));
    if (!sound.IsValid())
        return 0;
    // A sound that is already playing is stopped and rewound, so the script's call always starts
    // it from the beginning instead of being ignored.
    if (sound->IsPlaying()) {
        sound->Stop();
        sound->Rewind();
    }
    sound->Play(0, 0);
    return 0;
}

// (name, x, y, z, loop, noRestart): pushes false only when the sound is already playing and
// noRestart is set; every other path, a missing sound included, pushes true.
int PlaySpecialSound3D(lua_State* state)
{
    const std::string name = CheckString(state, 1);
    const Vec3 position = ReadVector(state, 2);
    const bool loop = ToBooleanOption(state, 5);
    const bool noRestart = ToBooleanOption(state, 6);

    const CPSmartPointer<CNSound> sound = FindSound(name);
    if (!sound.IsValid()) {
        lua_pushboolean(state, 1);
        return 1;
    }
    // The position is set before the playing check, so a sound left running by noRestart still
    // moves to the new point.
    PlaceSound(sound, position, Vec3(0.0f, 0.0f, 0.0f));
    if (sound->IsPlaying()) {
        if (noRestart) {
            lua_pushboolean(state, 0);
            return 1;
        }
        sound->Stop();
        sound->Rewind();
    }
    sound->Play(0, loop ? kSoundPlayLooping : 0);
    lua_pushboolean(state, 1);
    return 1;
}

int StopSpecialSound(lua_State* state)
{
    const CPSmartPointer<CNSound> sound = FindSound(CheckString(state, 1));
    if (sound.IsValid())
        sound->Stop();
    return 0;
}

int IsSpecialSoundPlaying(lua_State* state)
{
    const CPSmartPointer<CNSound> sound = FindSound(CheckString(state, 1));
    lua_pushboolean(state, sound.IsValid() && sound->IsPlaying());
    return 1;
}

int UpdateSoundPosition(lua_State* state)
{
    const std::string name = ToString(state, 1);
    const Vec3 position = ReadVector(state, 2);
    Vec3 velocity(0.0f, 0.0f, 0.0f);
    // The velocity is used only when all three of slots 5 to 7 are numbers; otherwise the sound
    // gets zero velocity.
    if (lua_type(state, 5) == LUA_TNUMBER && lua_type(state, 6) == LUA_TNUMBER && lua_type(state, 7) == LUA_TNUMBER)
        velocity = ReadVector(state, 5);
    const CPSmartPointer<CNSound> sound = FindSound(name);
    if (sound.IsValid())
        PlaceSound(sound, position, velocity);
    return 0;
}

int StopSounds(lua_State*)
{
    if (CNAudio* audio = CNAudio::GetInstance()) {
        // Named sounds are stopped and also rewound, so their next Play starts at the beginning;
        // the live sounds in the second pass are only stopped.
        for (const auto& [name, sound] : audio->GetNamedSounds()) {
            if (sound.IsValid()) {
                sound->Stop();
                sound->Rewind();
            }
        }
    }
    for (CNSound* sound : CNSound::GetLiveSounds())
        sound->Stop();
    return 0;
}

int PlayMusicNoLoop(lua_State* state)
{
    const std::string name = ToString(state, 1);
    if (CPMusic* music = CPMusic::GetInstance()) {
        // Selects the track with the false flag, and Start then begins it; without a music
        // instance nothing happens.
        music->Play(name, false);
        music->Start();
    }
    return 0;
}

int GetMusicName(lua_State* state)
{
    CPMusic* music = CPMusic::GetInstance();
    // Returns no value without a music instance, so the script sees nil.
    if (!music)
        return 0;
    PushString(state, music->GetName());
    return 1;
}

int StopPlayingMusic(lua_State*)
{
    if (CPMusic* music = CPMusic::GetInstance())
        music->Stop();
    return 0;
}

const SPScriptFunction kSoundFunctions[] = {
    {"StopSpecialSound", StopSpecialSound},
    {"PlaySpecialSound3D", PlaySpecialSound3D},
    {"IsSpecialSoundPlaying", IsSpecialSoundPlaying},
    {"UpdateSoundPosition", UpdateSoundPosition},
    {"PlaySpecialSound", PlaySpecialSound},
    {"StopSounds", StopSounds},
    {"PlayMusicNoLoop", PlayMusicNoLoop},
    {"GetMusicName", GetMusicName},
    {"StopPlayingMusic", StopPlayingMusic},
    {nullptr, nullptr},
};

} // namespace GameApi
