/*
 * Sets up the sky tests and writes the files they load. SkyFixture starts a renderer on the
 * recording device, opens its scene, and clears the sky's global values and camera matrices before
 * and after each test. SkyscapeText and SkyKeyframeText hold default values for each field and
 * turn them into skyscape text: the header, then each keyframe block, then the billboard block and
 * the layer lines. WeatherText writes one weather record. A test changes fields, calls Text(),
 * passes the result to WriteCloudFile and then loads it.
 */
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../Render/RenderFixture.h"
#include "DynamicSky/PDynamicSky.h"
#include "DynamicSky/SkyShared.h"
#include "Platform/GfxRecorder.h"
#include "Platform/System.h"

// A renderer on the recording device with the sky's shared values and camera matrices put back.
class SkyFixture : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        // A failed fatal assertion returns from SetUp at once, so the scene, shared values and
        // seed below are set only when the renderer started.
        ASSERT_TRUE(StartRender());
        // The renderer calls the sky inside its scene.
        render->GetDevice()->BeginScene();
        // These globals outlive a test, so a sun position or wind left by an earlier test would
        // change the light and clouds of the next.
        ResetShared();
        g_mSkyView = MatIdentity();
        g_mSkyViewInverse = MatIdentity();
        // A fixed seed makes the weather durations drawn at load repeat from run to run.
        Platform::SeedVisualRand(1);
    }
    void TearDown() override
    {
        ResetShared();
        RenderFixture::TearDown();
    }
    static void ResetShared()
    {
        // The chained assignment sets all four vectors to the zero vector.
        g_vSunPosition = g_vSkyWind = g_vCloudBaseColour = g_vCloudSunColour = Vec3();
        g_fCloudSkySpeed = g_fLayerSkySpeed = 0.0f;
    }
    // Every sky, weather and layer file is looked up under Data/Clouds in the test folder.
    void WriteCloudFile(const std::string& name, const std::string& text) { folder.Write("Data/Clouds/" + name, text); }
};

// One keyframe block of a skyscape file with its billboard lines.
struct SkyKeyframeText {
    float duration = 100.0f;
    float alpha = 255.0f;
    int channel = 3;
    std::vector<std::string> gradient{"10 20 30", "40 50 60", "70 80 90"};
    std::string sun = "100 100 100";
    std::string ambient = "50 60 70";
    std::string cloudSun = "11 12 13";
    std::string cloudBase = "21 22 23";
    std::string fog = "31 32 33";
    int doubled = 0;
    std::vector<std::string> billboards{"90 1 2 0"};  // angle, effect, scale, advance

    std::string Text() const
    {
        std::ostringstream s;
        // The angle line is always 0 and is not a field.
        s << "duration " << duration << "\nalpha " << alpha << "\nangle 0\nchannel " << channel << "\n";
        for (const std::string& g : gradient)
            s << "grad " << g << "\n";
        s << "sun " << sun << "\nambient " << ambient << "\ncloudsun " << cloudSun << "\ncloudbase " << cloudBase
          << "\nfog " << fog << "\nspare 1\nspare 2\nspare 3\ndoubled " << doubled << "\n";
        for (const std::string& b : billboards) {
            std::istringstream values(b);
            std::string v;
            // Each billboard string is split on blanks and written as four labelled lines in this
            // order.
            for (const char* label : {"bbangle", "bbeffect", "bbscale", "bbadvance"}) {
                values >> v;
                s << label << " " << v << "\n";
            }
        }
        return s.str();
    }
};

// A whole skyscape file; every part can be replaced by a test.
struct SkyscapeText {
    int start = 0;
    int segments = 32;
    int gradientSize = 3;
    std::vector<SkyKeyframeText> keyframes{SkyKeyframeText{}};
    int billboardCount = 1;
    // Default billboard block with no texture lines, since textures is 0.
    std::string billboards = "axis 0 0 1\nsize 5\ndistance 100\nstart 0\ntextures 0\n";
    std::vector<std::string> layers{"layer_a.txt"};
    std::string weather = "weather.txt";

    std::string Text() const
    {
        std::ostringstream s;
        // billboardCount is written apart from the keyframes' billboard lines, so a test can make
        // the two disagree, and two bb effect lines are always written.
        s << "speed 4\nstart " << start << "\nradius 100\nheight 1\nsegments " << segments
          << "\ncentre 0 0 0\ntexture none.tga\neffect none.fx\ngradient " << gradientSize << "\nkeyframes "
          << keyframes.size() << "\nbillboards " << billboardCount << "\nbb0 none.fx\nbb1 none.fx\nlayers "
          << layers.size() << "\nweather " << weather << "\n";
        for (const SkyKeyframeText& k : keyframes)
            s << k.Text();
        s << billboards;
        for (const std::string& l : layers)
            s << "layer " << l << "\n";
        return s.str();
    }
};

// One weather record: transition, duration, variation, layer, overcast and probability given.
inline std::string WeatherText(float transition, float duration, float variation, const std::string& layer,
                               int overcast, float probability)
{
    std::ostringstream s;
    // A record is fifteen lines: transition, duration, variation, layer, s1 to s8, overcast,
    // probability and s9.
    s << "transition " << transition << "\nduration " << duration << "\nvariation " << variation << "\nlayer "
      << layer << "\ns1 1\ns2 2\ns3 3\ns4 4\ns5 5\ns6 6\ns7 7\ns8 8\novercast " << overcast << "\nprobability "
      << probability << "\ns9 9\n";
    return s.str();
}

// An empty layer: no clouds.
inline const char* kEmptyLayer = "offset 0 0 0\nwind 1\nwrap 0\ncentre 0 0 0\nhalf 100\nclouds 0\n";
