#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SPSkyWeather {
    float transitionTime = 0.0f;
    float duration = 0.0f;
    float variation = 0.0f;
    std::string cloudLayer;
    int32_t spare1 = 0;
    int32_t spare2 = 0;
    float spare3 = 0.0f;
    float spare4 = 0.0f;
    int32_t spare5 = 0;
    float spare6 = 0.0f;
    int32_t spare7 = 0;
    int32_t spare8 = 0;
    int32_t overcast = 0;
    float probability = 0.0f;
    int32_t spare9 = 0;
};

// The sky's table of weathers from a weather file in the clouds folder.
class CPSkyElement {
public:
    CPSkyElement() = default;
    virtual ~CPSkyElement() = default;

    // Appends the file's weathers; a file that ends early adds only the weathers it completes.
    void Load(const std::string& file);
    const std::vector<SPSkyWeather>& GetWeathers() const { return m_weathers; }

private:
    std::vector<SPSkyWeather> m_weathers;
};
