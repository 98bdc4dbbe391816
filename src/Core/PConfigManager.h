#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/PDator.h"
#include "Core/PSmartPointer.h"

// The settings of config.cfg: variables named after their keys, read directly everywhere. They
// live in a namespace of their own so that common words (distance, wheel) stay free for locals.
// The key "static" is bound to staticScene.
namespace Config {
extern int32_t screenWidth;
extern int32_t screenHeight;
extern int32_t screenBPP;
extern int32_t fullScreen;
extern int32_t weight_div;
extern int32_t staticScene;
extern int32_t rolling;
extern int32_t texlod;
extern int32_t quadlevels;
extern int32_t bboxes;
extern int32_t channels;
extern int32_t frequency;
extern int32_t bitrate;
extern float soundVolume;
extern float musicVolume;
extern float mouse;
extern float plane;
extern int32_t cam_speed;
extern int32_t distance;
extern int32_t startmenu;
extern float friction;
extern float restitution;
extern int32_t shadows;
extern int32_t bloom;
extern int32_t lensflare;
extern int32_t dust;
extern int32_t wheel;
extern int32_t psystems;
extern int32_t weather;
extern int32_t blur;
extern int32_t contrast;
extern float aniso;
// 1: frames are presented with the display's refresh and the main loop keeps to its pace (a
// game with nothing new to show then waits); 0: as fast as they come.
extern int32_t vsync;
// 0: a level seeds the random numbers from the clock, so no two races go alike; another value
// seeds them with that value, so a race (or a test's) can be played again as it went.
extern int32_t seed;
} // namespace Config

// Binds every setting to its key, applies config.cfg once at start-up and writes every setting
// back at shutdown. One instance, created before the other engine singletons.
class CPConfigManager {
public:
    // Registers every key, setting each variable to its default.
    CPConfigManager();
    virtual ~CPConfigManager();
    CPConfigManager(const CPConfigManager&) = delete;
    CPConfigManager& operator=(const CPConfigManager&) = delete;

    static CPConfigManager* GetInstance() { return s_instance; }

    // Binds a key (compared exactly, case-sensitively) to a dator, replacing an earlier one.
    void Register(const std::string& key, const CPSmartPointer<CPDator>& dator);
    // Applies every line of the file; a file that cannot be opened changes nothing.
    void Load(const std::string& path);
    // Writes "key = value\r\n" for every key; returns 0, or a negative result when the file
    // could not be written.
    int32_t Save(const std::string& path) const;
    // Lets go of the process-wide handles; the store itself keeps working.
    void ReleaseAll();

    // One line of the file: "key = value", "+key" (1), "-key" or "key" (0). Unknown keys are ignored.
    void ParseLine(const std::string& line);
    void Apply(const std::string& key, const std::string& value);

private:
    std::unordered_map<std::string, CPSmartPointer<CPDator>> m_map;
    std::vector<std::string> m_order;                 // keys in registration order, for Save
    std::vector<std::unique_ptr<CPDator>> m_ownedDators;

    static CPConfigManager* s_instance;
};
