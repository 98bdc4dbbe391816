#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DynamicSky/PCloudLayer.h"
#include "DynamicSky/PSkyBillboard.h"
#include "DynamicSky/PSkyElement.h"
#include "DynamicSky/PVertexObject.h"
#include "DynamicSky/PVolumeCloud.h"
#include "Render/PRender.h"

class CPSkyText;

// One keyframe of the sky's cycle. Colours are 0..255 (red, green, blue), angles radians.
struct SPSkyKeyframe {
    std::vector<Vec3> gradient;  // horizon first
    float duration = 0.0f;
    float domeAngle = 0.0f;
    float domeAlpha = 0.0f;
    std::vector<float> billboardAngles;
    std::vector<float> billboardScales;
    std::vector<int32_t> billboardEffects;
    std::vector<int32_t> billboardAdvances;
    Vec3 ambient;
    Vec3 sunLight;
    Vec3 cloudBase;
    Vec3 cloudSun;
    Vec3 fog;
    Vec3 spare;
    int32_t doubled = 0;
    int32_t overcastChannel = 0;  // 0, 1 or 2: red, green or blue
};

// The level's sky: a coloured dome (the object itself), orbiting billboards, the weather's cloud
// layers and the volume cloud; it also sets the scene's ambient, fog and sun light each frame.
class CPDynamicSky : public CPVertexObject, public IPSky {
public:
    CPDynamicSky();
    ~CPDynamicSky() override;

    // Reads "Data\Clouds\<file>"; false when the file is missing or damaged (the sky then draws
    // nothing).
    bool Load(const std::string& file) override;
    void Update(float seconds) override;
    void EnterKeyframe();
    void ChangeCloudLayer();
    // Makes weather index of the table current and switches the cloud layers (a weather change).
    void SelectWeather(int32_t index);
    void BuildDome(float radius, int32_t segments, const Vec3& centre, float heightScale);

    // What loading built and the update keeps, for the frame's owners and the tests.
    bool CanUpdate() const { return !m_keyframes.empty(); }
    const std::vector<SPSkyKeyframe>& GetKeyframes() const { return m_keyframes; }
    const SPSkyKeyframe& GetCurrentState() const { return m_current; }
    int32_t GetCurrentKeyframe() const { return m_currentKeyframe; }
    int32_t GetGradientSize() const { return m_gradientSize; }
    int32_t GetRingsPerBand() const { return m_ringsPerBand; }
    float GetSpeed() const { return m_speed; }
    const std::vector<std::unique_ptr<CPSkyBillboard>>& GetBillboards() const { return m_billboards; }
    CPCloudLayer* FindCloudLayer(const std::string& name) const;
    const std::vector<CPCloudLayer*>& GetActiveLayers() const { return m_activeLayers; }
    const CPSkyElement& GetWeatherTable() const { return m_weatherTable; }
    int32_t GetCurrentWeatherIndex() const { return m_currentWeatherIndex; }
    float GetWeatherDuration() const { return m_weatherDuration; }
    float GetWeatherTimer() const { return m_weatherTimer; }
    bool IsTransitionRising() const { return m_transitionRising; }
    CPVolumeCloud& GetVolumeCloud() { return m_volumeCloud; }

private:
    bool ReadSkyscape(CPSkyText& text);
    void ReadKeyframe(CPSkyText& text, int32_t billboards);
    void ReadBillboard(CPSkyText& text, const std::string& effect0, const std::string& effect1);
    void StartFirstWeather();
    void DrawWeatherDuration();
    void ChooseWeather();
    float OvercastWeight() const;
    Vec3 Blend(const Vec3& current, const Vec3& overcast) const;
    void AdvanceColours(float s, bool overcast);
    void ColourDome();
    void UpdateBillboards(bool overcast);
    void UpdateClouds(float scaled);

    float m_domeRadius = 0.0f;
    int32_t m_domeSegments = 0;
    float m_domeHeightScale = 0.0f;
    Vec3 m_domeCentre;
    std::vector<SPSkyKeyframe> m_keyframes;
    int32_t m_gradientSize = 0;
    int32_t m_ringsPerBand = 0;
    std::vector<Vec3> m_gradientRates;
    float m_domeAngleRate = 0.0f;
    float m_domeAlphaRate = 0.0f;
    std::vector<float> m_billboardAngleRates;
    std::vector<float> m_billboardScaleRates;
    Vec3 m_ambientRate, m_sunLightRate, m_cloudBaseRate, m_cloudSunRate, m_fogRate;
    Vec3 m_spareRates;
    SPSkyKeyframe m_current;
    SPSkyKeyframe m_overcast;
    int32_t m_currentKeyframe = 0;
    float m_keyframeTimer = 0.0f;
    float m_speed = 4.0f;
    std::vector<std::unique_ptr<CPSkyBillboard>> m_billboards;
    std::map<std::string, std::unique_ptr<CPCloudLayer>> m_cloudLayers;
    CPSkyElement m_weatherTable;
    SPSkyWeather m_currentWeather;
    float m_weatherTimer = 0.0f;
    float m_weatherDuration = 0.0f;
    int32_t m_currentWeatherIndex = 0;
    float m_transitionTimer = 0.0f;
    bool m_transitionRising = false;
    Vec3 m_windDirection{1.0f, 1.0f, 0.0f};
    float m_windSpeed = 5.0f;
    std::vector<CPCloudLayer*> m_activeLayers;
    CPVolumeCloud m_volumeCloud;
};

// The factory the renderer builds each level's sky with.
std::unique_ptr<IPSky> CreateDynamicSky();
