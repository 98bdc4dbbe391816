/*
 * Holds the settings variables and binds each key of a fixed table to a dator that reads and
 * writes its variable. The constructor sets every variable to its table default and registers one
 * dator per key, owned by m_ownedDators and also referred to from g_handles and the map. Load
 * feeds each file line to ParseLine, which splits off key and value and passes them to Apply,
 * where the key's dator takes the text into its variable. Save walks m_order and writes the text
 * of each valid dator.
 */
#include "Core/PConfigManager.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "Core/PFile.h"
#include "Core/StringUtil.h"
#include "Platform/FileSystem.h"

namespace Config {
// Start-up values before the constructor runs; it overwrites them with the table defaults, which
// match them.
int32_t screenWidth = 640;
int32_t screenHeight = 480;
int32_t screenBPP = 16;
int32_t fullScreen = 0;
int32_t weight_div = 0;
int32_t staticScene = 0;
int32_t rolling = 0;
int32_t texlod = -1;
int32_t quadlevels = 0;
int32_t bboxes = 0;
int32_t channels = 2;
int32_t frequency = 22050;
int32_t bitrate = 8;
float soundVolume = 0.5f;
float musicVolume = 0.5f;
float mouse = 0.0f;
float plane = 0.5f;
int32_t cam_speed = 0;
int32_t distance = 200;
int32_t startmenu = 1;
float friction = 0.2f;
float restitution = 0.0f;
int32_t shadows = 1;
int32_t bloom = 1;
int32_t lensflare = 1;
int32_t dust = 1;
int32_t wheel = 1;
int32_t psystems = 25;
int32_t weather = 1;
int32_t blur = 1;
int32_t contrast = 1;
float aniso = 0.0f;
int32_t vsync = 1;
int32_t seed = 0;
} // namespace Config

CPConfigManager* CPConfigManager::s_instance = nullptr;

namespace {
// Exactly one of the two variable pointers is set.
struct ConfigKey {
    const char* key;
    int32_t* intVariable;
    float* floatVariable;
    // A float for both kinds; the constructor truncates it for integer keys, exact for the whole
    // numbers listed.
    float defaultValue;
};

// Registration order; also the order Save writes.
const ConfigKey kKeys[] = {
    {"screenWidth", &Config::screenWidth, nullptr, 640},
    {"screenHeight", &Config::screenHeight, nullptr, 480},
    {"screenBPP", &Config::screenBPP, nullptr, 16},
    {"fullScreen", &Config::fullScreen, nullptr, 0},
    {"weight_div", &Config::weight_div, nullptr, 0},
    {"static", &Config::staticScene, nullptr, 0},
    {"rolling", &Config::rolling, nullptr, 0},
    {"texlod", &Config::texlod, nullptr, -1},
    {"quadlevels", &Config::quadlevels, nullptr, 0},
    {"bboxes", &Config::bboxes, nullptr, 0},
    {"channels", &Config::channels, nullptr, 2},
    {"frequency", &Config::frequency, nullptr, 22050},
    {"bitrate", &Config::bitrate, nullptr, 8},
    {"soundVolume", nullptr, &Config::soundVolume, 0.5f},
    {"musicVolume", nullptr, &Config::musicVolume, 0.5f},
    {"mouse", nullptr, &Config::mouse, 0.0f},
    {"plane", nullptr, &Config::plane, 0.5f},
    {"cam_speed", &Config::cam_speed, nullptr, 0},
    {"distance", &Config::distance, nullptr, 200},
    {"startmenu", &Config::startmenu, nullptr, 1},
    {"friction", nullptr, &Config::friction, 0.2f},
    {"restitution", nullptr, &Config::restitution, 0.0f},
    {"shadows", &Config::shadows, nullptr, 1},
    {"bloom", &Config::bloom, nullptr, 1},
    {"lensflare", &Config::lensflare, nullptr, 1},
    {"dust", &Config::dust, nullptr, 1},
    {"wheel", &Config::wheel, nullptr, 1},
    {"psystems", &Config::psystems, nullptr, 25},
    {"weather", &Config::weather, nullptr, 1},
    {"blur", &Config::blur, nullptr, 1},
    {"contrast", &Config::contrast, nullptr, 1},
    {"aniso", nullptr, &Config::aniso, 0.0f},
    {"vsync", &Config::vsync, nullptr, 1},
    {"seed", &Config::seed, nullptr, 0},
};
// Sizes g_handles so that handle i belongs to table entry i.
constexpr size_t kKeyCount = std::size(kKeys);

// The process-wide handle of each setting's dator, let go by ReleaseAll.
CPSmartPointer<CPDator> g_handles[kKeyCount];

// Used by both ReleaseAll and the destructor.
void ReleaseHandles()
{
    for (CPSmartPointer<CPDator>& handle : g_handles)
        handle = nullptr;
}
} // namespace

// The bucket hint of 100 exceeds the 34 table keys, so registration does not rehash.
CPConfigManager::CPConfigManager() : m_map(100)
{
    s_instance = this;
    for (size_t i = 0; i < kKeyCount; ++i) {
        const ConfigKey& entry = kKeys[i];
        if (entry.intVariable) {
            *entry.intVariable = static_cast<int32_t>(entry.defaultValue);
            m_ownedDators.push_back(std::make_unique<CPIntDator>(entry.intVariable));
        } else {
            *entry.floatVariable = entry.defaultValue;
            m_ownedDators.push_back(std::make_unique<CPFloatDator>(entry.floatVariable));
        }
        // Map and handle both refer to the dator that m_ownedDators owns.
        g_handles[i] = m_ownedDators.back().get();
        Register(entry.key, g_handles[i]);
    }
}

CPConfigManager::~CPConfigManager()
{
    // Every holder lets go before the dators themselves are freed.
    ReleaseHandles();
    m_map.clear();
    m_order.clear();
    m_ownedDators.clear();
    // An instance made later keeps its own registration.
    if (s_instance == this)
        s_instance = nullptr;
}

void CPConfigManager::Register(const std::string& key, const CPSmartPointer<CPDator>& dator)
{
    // A known key is rebound in place and keeps its place in m_order, so Save never writes a key
    // twice.
    auto found = m_map.find(key);
    if (found == m_map.end()) {
        m_map.emplace(key, dator);
        m_order.push_back(key);
    } else {
        found->second = dator;
    }
}

void CPConfigManager::Load(const std::string& path)
{
    // A loose file only: the settings never come from the pack archives.
    const std::optional<std::string> host = Platform::FindFile(path);
    // Not found leaves every setting at its current value.
    if (!host)
        return;
    // Binary mode keeps the "\r" of each "\r\n" line end in the line handed to ParseLine.
    std::ifstream in(*host, std::ios::binary);
    if (!in)
        return;
    // Lines of any length are taken whole, so an overlong line cannot split into a second one.
    std::string line;
    while (std::getline(in, line))
        ParseLine(line);
}

int32_t CPConfigManager::Save(const std::string& path) const
{
    std::string text;
    for (const std::string& key : m_order) {
        const CPSmartPointer<CPDator>& dator = m_map.at(key);
        // A key bound to an invalid dator is left out of the file.
        if (!dator.IsValid())
            continue;
        text += key;
        text += " = ";
        text += dator->ToString();
        text += "\r\n";
    }
    CPFileWriter writer(path, false);
    writer.Write(text.data(), static_cast<int>(text.size()));
    return writer.Save();
}

void CPConfigManager::ReleaseAll() { ReleaseHandles(); }

void CPConfigManager::ParseLine(const std::string& line)
{
    if (line.empty())
        return;
    // A sign is recognised only as the first character, before any spaces.
    int sign = 0;
    std::string rest = line;
    if (rest[0] == '+' || rest[0] == '-') {
        sign = rest[0] == '+' ? 1 : -1;
        rest.erase(0, 1);
    }
    std::string key;
    std::string value;
    const size_t equals = rest.find('=');
    // Split at the first "=", so the value may hold more; a sign before a line with "=" is
    // dropped, "+key = 5" setting 5.
    if (equals != std::string::npos) {
        key = rest.substr(0, equals);
        value = rest.substr(equals + 1);
    } else {
        key = rest;
        // Integer division maps the sign to text: "+key" gives (1+1)/2 = 1, "-key" (-1+1)/2 = 0, a
        // bare "key" (0+1)/2 = 0.
        value = std::to_string((sign + 1) / 2);
    }
    StrTrim(key);
    StrTrim(value);
    Apply(key, value);
}

void CPConfigManager::Apply(const std::string& key, const std::string& value)
{
    auto found = m_map.find(key);
    // Unknown keys and invalid dators are skipped; the dator's Set decides what bad text does.
    if (found != m_map.end() && found->second.IsValid())
        found->second->Set(value);
}
