/*
 * Reads a weather table through CPSkyText: a count line, then fifteen lines per weather, where the
 * fourth holds the cloud layer's name and every other line one number. Complete records are
 * appended to m_weathers in file order, and reading stops at the first record that runs out of
 * lines.
 */
#include "DynamicSky/PSkyElement.h"

#include <algorithm>

#include "DynamicSky/PSkyText.h"
#include "DynamicSky/SkyShared.h"

void CPSkyElement::Load(const std::string& file)
{
    CPSkyText text;
    if (!text.Open(file))
        return;
    text.NextLine();
    // A negative count reads no weathers, and a count of 10000 reads at most kSkyMaxCount records.
    const int32_t count = std::clamp(text.Int(0), 0, kSkyMaxCount);
    for (int32_t i = 0; i < count; ++i) {
        SPSkyWeather w;
        const auto f = [&text]() { text.NextLine(); return text.Float(0); };
        const auto n = [&text]() { text.NextLine(); return text.Int(0); };
        w.transitionTime = f();
        w.duration = f();
        w.variation = f();
        text.NextLine();
        w.cloudLayer = text.String(0);
        w.spare1 = n();
        w.spare2 = n();
        w.spare3 = f();
        w.spare4 = f();
        w.spare5 = n();
        w.spare6 = f();
        w.spare7 = n();
        w.spare8 = n();
        w.overcast = n();
        w.probability = f();
        // The last line of a complete record; a record cut short would be made of zeros.
        const bool complete = !text.AtEnd();
        w.spare9 = n();
        if (!complete)
            break;
        m_weathers.push_back(w);
    }
}
