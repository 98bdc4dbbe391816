#include "SkyFixture.h"

namespace {

class SkyWeatherTest : public SkyFixture {
protected:
    // A sky on layers a, b and c (empty) with the given weather records.
    void LoadSky(const std::vector<std::string>& records)
    {
        SkyscapeText text;
        text.layers = {"a.txt", "b.txt", "c.txt"};
        WriteCloudFile("sky.txt", text.Text());
        std::string weathers = "count " + std::to_string(records.size()) + "\n";
        for (const std::string& r : records)
            weathers += r;
        WriteCloudFile("weather.txt", weathers);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            WriteCloudFile(name, kEmptyLayer);
        ASSERT_TRUE(sky.Load("sky.txt"));
    }
    CPCloudLayer* Layer(const char* name) const { return sky.FindCloudLayer(name); }
    std::vector<CPCloudLayer*> Active() const { return sky.GetActiveLayers(); }
    CPDynamicSky sky;
};

TEST_F(SkyWeatherTest, TableReadsFifteenLinesPerWeatherAndStopsAtAShortRecord)
{
    WriteCloudFile("w.txt", "count 3\n" + WeatherText(2, 30, 0.1f, "x.txt", 1, 0.25f) +
                                WeatherText(3, 40, 0.2f, "y.txt", 0, 1) + "transition 1\nduration 2\n");
    CPSkyElement table;
    table.Load("w.txt");
    ASSERT_EQ(table.GetWeathers().size(), 2u);
    const SPSkyWeather& w = table.GetWeathers()[0];
    EXPECT_FLOAT_EQ(w.transitionTime, 2.0f);
    EXPECT_FLOAT_EQ(w.variation, 0.1f);
    EXPECT_EQ(w.cloudLayer, "x.txt");
    EXPECT_EQ(w.spare8, 8);
    EXPECT_EQ(w.overcast, 1);
    EXPECT_FLOAT_EQ(w.probability, 0.25f);
    EXPECT_EQ(w.spare9, 9);

    for (const char* empty : {"count 0\n", ""}) {
        WriteCloudFile("w.txt", empty);
        CPSkyElement none;
        none.Load("w.txt");
        EXPECT_TRUE(none.GetWeathers().empty());
    }
    CPSkyElement missing;
    missing.Load("absent.txt");
    EXPECT_TRUE(missing.GetWeathers().empty());
}

TEST_F(SkyWeatherTest, ChangeToTheLayerAlreadyShownKeepsItButRestartsTheTransition)
{
    LoadSky({WeatherText(1000, 60, 0, "a.txt", 0, 1), WeatherText(5, 60, 0, "a.txt", 0, 1)});
    sky.Update(0.01f);  // the transition outlasts the weather: it counts down at once
    EXPECT_FALSE(sky.IsTransitionRising());
    sky.SelectWeather(1);
    EXPECT_TRUE(sky.IsTransitionRising());
    EXPECT_EQ(Active(), std::vector<CPCloudLayer*>{Layer("a.txt")});
    EXPECT_FALSE(Layer("a.txt")->m_hidden);
}

TEST_F(SkyWeatherTest, LayersFadeAcrossWeatherChanges)
{
    LoadSky({WeatherText(5, 60, 0, "a.txt", 0, 1), WeatherText(5, 60, 0, "b.txt", 0, 1),
             WeatherText(5, 60, 0, "c.txt", 0, 1), WeatherText(5, 60, 0, "b.txt", 0, 1),
             WeatherText(5, 60, 0, "none.txt", 0, 1)});
    sky.SelectWeather(1);
    EXPECT_EQ(Active(), (std::vector<CPCloudLayer*>{Layer("a.txt"), Layer("b.txt")}));
    EXPECT_TRUE(Layer("a.txt")->m_hidden);
    EXPECT_TRUE(Layer("b.txt")->m_shown);

    // Soon after: only the latest outgoing layer and the incoming one stay.
    sky.SelectWeather(2);
    EXPECT_EQ(Active(), (std::vector<CPCloudLayer*>{Layer("b.txt"), Layer("c.txt")}));

    // The new weather names the second active layer: nothing is drawn until the next change.
    sky.SelectWeather(3);
    EXPECT_EQ(Active(), (std::vector<CPCloudLayer*>{Layer("c.txt"), Layer("b.txt")}));
    sky.SelectWeather(1);
    EXPECT_TRUE(Active().empty());

    // A weather naming a layer the sky did not load: the outgoing one fades, nothing comes in.
    sky.SelectWeather(0);
    sky.SelectWeather(4);
    EXPECT_EQ(Active(), std::vector<CPCloudLayer*>{Layer("a.txt")});
    sky.Update(0.01f);  // the empty layer finishes its hide and leaves the list
    EXPECT_TRUE(Active().empty());
}

TEST_F(SkyWeatherTest, WeatherCycleDrawsAnotherWeatherOrKeepsTheOnlyOne)
{
    LoadSky({WeatherText(1, 1, 0, "a.txt", 0, 1), WeatherText(1, 1, 0, "b.txt", 0, 1)});
    sky.Update(1.0f);  // four sky seconds: past the one-second weather
    EXPECT_EQ(sky.GetCurrentWeatherIndex(), 1);
    EXPECT_FLOAT_EQ(sky.GetWeatherTimer(), 0.0f);

    // No other weather can be drawn: the current one runs again instead of drawing forever.
    CPDynamicSky lonely;
    WriteCloudFile("weather.txt", "count 2\n" + WeatherText(1, 1, 0, "a.txt", 0, 1) +
                                      WeatherText(1, 1, 0, "b.txt", 0, -0.5f));
    ASSERT_TRUE(lonely.Load("sky.txt"));
    lonely.Update(1.0f);
    EXPECT_EQ(lonely.GetCurrentWeatherIndex(), 0);
    EXPECT_FLOAT_EQ(lonely.GetWeatherTimer(), 0.0f);
}

TEST_F(SkyWeatherTest, OvercastWeatherWithoutTransitionTimeKeepsTheClearLook)
{
    LoadSky({WeatherText(0, 60, 0, "a.txt", 1, 1)});
    sky.Update(0.01f);
    // The transition timer never moves, so the overcast look has no weight and the sun stays opaque.
    EXPECT_EQ(sky.GetBillboards()[0]->GetDrawnVertices()[0].diffuse >> 24, 255u);
    EXPECT_EQ(render->m_ambientColor, Platform::GfxArgb(255, 50, 60, 70));
}

} // namespace
