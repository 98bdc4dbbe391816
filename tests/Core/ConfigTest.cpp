/*
 * Tests the configuration store and the dators behind it. Constructing a CPConfigManager makes it
 * the instance and registers every key with its default. ParseLine sets a registered variable from
 * one line, and Load reads a file line by line through it. Save writes every key in a fixed order
 * as "key = value" with CRLF endings. Some tests install a global locale with a decimal comma and
 * digit grouping to show that reading and writing numbers ignores it. The dator tests check text
 * conversions and the arithmetic and comparison a dator does on its variable.
 */
#include <gtest/gtest.h>

#include <locale>
#include <string>

#include "Core/PConfigManager.h"
#include "Core/PDator.h"
#include "Fixtures/TempDir.h"

namespace {
// Every key with its default, in the order Save writes them.
const std::string kDefaults =
    "screenWidth = 640\r\nscreenHeight = 480\r\nscreenBPP = 16\r\nfullScreen = 0\r\n"
    "weight_div = 0\r\nstatic = 0\r\nrolling = 0\r\ntexlod = -1\r\nquadlevels = 0\r\n"
    "bboxes = 0\r\nchannels = 2\r\nfrequency = 22050\r\nbitrate = 8\r\nsoundVolume = 0.5\r\n"
    "musicVolume = 0.5\r\nmouse = 0\r\nplane = 0.5\r\ncam_speed = 0\r\ndistance = 200\r\n"
    "startmenu = 1\r\nfriction = 0.2\r\nrestitution = 0\r\nshadows = 1\r\nbloom = 1\r\n"
    "lensflare = 1\r\ndust = 1\r\nwheel = 1\r\npsystems = 25\r\nweather = 1\r\nblur = 1\r\n"
    "contrast = 1\r\naniso = 0\r\nvsync = 1\r\nseed = 0\r\n";

// Replaces the first occurrence only; callers pass text that is present.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

// A decimal comma, so a conversion that follows the global locale shows up.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    // Groups digits in threes, so an integer conversion that followed the locale would insert
    // separators.
    std::string do_grouping() const override { return "\3"; }
};

class GlobalLocale {
public:
    // std::locale::global returns the previous global locale, which the destructor puts back so
    // later tests see it again.
    explicit GlobalLocale(const std::locale& locale) : m_previous(std::locale::global(locale)) {}
    ~GlobalLocale() { std::locale::global(m_previous); }

private:
    std::locale m_previous;
};

struct LineCase {
    const char* line;
    int32_t* variable;
    int32_t before;
    int32_t after;
};
} // namespace

TEST(ConfigStore, ParseLineRules)
{
    CPConfigManager config;
    // Each row sets the variable, parses the line and expects the new value. Spaces around the
    // name and value and a trailing CR are ignored. A bare or minus-prefixed name sets 0 and a
    // plus-prefixed one sets 1, but an explicit value beats the prefix, so -bloom = 7 gives 7.
    // Names are case sensitive, the key static sets staticScene, and a value keeps only its
    // leading digits. A line with no number or no name changes nothing.
    const LineCase cases[] = {
        {"fullScreen=1", &Config::fullScreen, 0, 1},
        {"  fullScreen   =  1  ", &Config::fullScreen, 0, 1},
        {"fullScreen = 1\r", &Config::fullScreen, 0, 1},
        {"+fullScreen", &Config::fullScreen, 0, 1},
        {"-fullScreen", &Config::fullScreen, 1, 0},
        {"fullScreen", &Config::fullScreen, 1, 0},
        {"+bloom = 0", &Config::bloom, 1, 0},
        {"-bloom = 7", &Config::bloom, 1, 7},
        {"FullScreen = 1", &Config::fullScreen, 0, 0},
        {"distance = 300abc", &Config::distance, 200, 300},
        {"distance = abc", &Config::distance, 200, 200},
        {"distance =", &Config::distance, 200, 200},
        {"static = 1", &Config::staticScene, 0, 1},
        {"=1", &Config::fullScreen, 0, 0},
        {"", &Config::fullScreen, 0, 0},
    };
    for (const LineCase& c : cases) {
        *c.variable = c.before;
        config.ParseLine(c.line);
        EXPECT_EQ(*c.variable, c.after) << '"' << c.line << '"';
    }
}

TEST(ConfigStore, ConstructorRegistersDefaultsAndIsTheInstance)
{
    // Values set before construction are overwritten with the defaults when the store registers
    // its keys.
    Config::distance = 5;
    Config::soundVolume = 0.9f;
    {
        CPConfigManager config;
        EXPECT_EQ(CPConfigManager::GetInstance(), &config);
        EXPECT_EQ(Config::distance, 200);
        EXPECT_FLOAT_EQ(Config::soundVolume, 0.5f);
    }
    // Destroying the store clears the instance.
    EXPECT_EQ(CPConfigManager::GetInstance(), nullptr);
}

TEST(ConfigStore, SavesEveryKeyInTheCLocaleByteForByte)
{
    TempDataFolder folder;
    GlobalLocale comma(std::locale(std::locale::classic(), new CommaDecimal));
    CPConfigManager config;
    // FullScreen does not match fullScreen, so that line is ignored. soundVolume is read with a
    // decimal point even under the comma locale.
    folder.Write("config.cfg", "soundVolume = 0.25\r\nFullScreen = 1\r\nscreenWidth = 1024\r\n");
    config.Load("config.cfg");
    EXPECT_FLOAT_EQ(Config::soundVolume, 0.25f);
    EXPECT_EQ(Config::fullScreen, 0);

    ASSERT_EQ(config.Save("config.cfg"), 0);
    std::string expected = Replace(kDefaults, "soundVolume = 0.5\r\n", "soundVolume = 0.25\r\n");
    expected = Replace(expected, "screenWidth = 640\r\n", "screenWidth = 1024\r\n");
    // Save writes every key, not only those in the loaded file, so the expected text is the
    // defaults with the two loaded values changed.
    EXPECT_EQ(folder.Read("config.cfg"), expected);
}

TEST(ConfigStore, RoundTripRestoresEveryValue)
{
    TempDataFolder folder;
    {
        CPConfigManager config;
        Config::friction = 0.125f;
        Config::texlod = 3;
        Config::aniso = 16.0f;
        Config::plane = -2.5f;
        ASSERT_EQ(config.Save("config.cfg"), 0);
    }
    const std::string written = folder.Read("config.cfg");
    CPConfigManager config;
    config.Load("config.cfg");
    EXPECT_FLOAT_EQ(Config::friction, 0.125f);
    EXPECT_EQ(Config::texlod, 3);
    EXPECT_FLOAT_EQ(Config::aniso, 16.0f);
    EXPECT_FLOAT_EQ(Config::plane, -2.5f);
    ASSERT_EQ(config.Save("again.cfg"), 0);
    // Saving what was loaded gives the same bytes, so the float text loses nothing for these
    // values.
    EXPECT_EQ(folder.Read("again.cfg"), written);
}

TEST(ConfigStore, MissingFileKeepsValues)
{
    TempDataFolder folder;
    CPConfigManager config;
    Config::distance = 42;
    // A missing file leaves every variable as it was, without restoring defaults.
    config.Load("config.cfg");
    EXPECT_EQ(Config::distance, 42);
}

TEST(ConfigStore, FindsTheFileWhateverItsLetterCase)
{
    TempDataFolder folder;
    CPConfigManager config;
    // The file exists only in upper case, yet Load finds it by a name in any case.
    folder.Write("CONFIG.CFG", "distance = 64\n");
    config.Load("config.cfg");
    EXPECT_EQ(Config::distance, 64);
}

TEST(ConfigStore, OverlongLineIsReadWholeAndReadingGoesOn)
{
    TempDataFolder folder;
    CPConfigManager config;
    // Cut at 1023 characters, the tail of the first line would set fullScreen.
    const std::string junk = std::string(1500, 'x') + "fullScreen = 1";
    // The second line pads its value with 2000 spaces, which are skipped, so distance still reads
    // 77.
    folder.Write("config.cfg", junk + "\r\ndistance = " + std::string(2000, ' ') + "77\r\n");
    config.Load("config.cfg");
    EXPECT_EQ(Config::fullScreen, 0);
    EXPECT_EQ(Config::distance, 77);
}

TEST(ConfigStore, SaveStillWorksAfterReleaseAll)
{
    TempDataFolder folder;
    CPConfigManager config;
    // After ReleaseAll, Save still writes every key with its default.
    config.ReleaseAll();
    ASSERT_EQ(config.Save("config.cfg"), 0);
    EXPECT_EQ(folder.Read("config.cfg"), kDefaults);
}

TEST(ConfigStore, RegisterReplacesTheDatorOfAKey)
{
    TempDataFolder folder;
    int32_t other = 9;
    CPIntDator dator(&other);  // outlives the store that refers to it
    CPConfigManager config;
    // Registering a key again replaces its dator. Parsing and saving then go through other and
    // leave Config::distance at 200.
    config.Register("distance", &dator);
    config.ParseLine("distance = 12");
    EXPECT_EQ(other, 12);
    EXPECT_EQ(Config::distance, 200);
    ASSERT_EQ(config.Save("config.cfg"), 0);
    EXPECT_EQ(folder.Read("config.cfg"), Replace(kDefaults, "distance = 200", "distance = 12"));
}

TEST(ConfigStore, SaveToAnUnwritablePathFails)
{
    TempDataFolder folder;
    CPConfigManager config;
    // Save returns a negative value when the file cannot be opened, here because the folders do
    // not exist.
    EXPECT_LT(config.Save("no/such/folder/config.cfg"), 0);
}

TEST(Dator, ConversionsInTheCLocale)
{
    GlobalLocale comma(std::locale(std::locale::classic(), new CommaDecimal));
    // Floats are written with up to six significant digits, and whole values drop the point. For
    // example, 12345.678 becomes 12345.7 and 1e7 becomes 1e+07.
    const std::pair<float, const char*> floats[] = {
        {0.2f, "0.2"}, {0.5f, "0.5"}, {25.0f, "25"}, {0.25f, "0.25"}, {-1.0f, "-1"}, {1e7f, "1e+07"}, {12345.678f, "12345.7"},
    };
    for (const auto& [value, text] : floats)
        EXPECT_EQ(FloatToString(value), text);
    EXPECT_EQ(IntToString(-22050), "-22050");
    EXPECT_EQ(IntToString(1234567), "1234567");  // no grouping

    // StringToInt keeps leading digits: 300abc gives 300 and 1.9 gives 1. It leaves the value at 7
    // when there is no leading digit, a leading space, a number beyond int32, or empty text.
    const std::pair<const char*, int32_t> ints[] = {
        {"300abc", 300}, {"-4", -4}, {"1.9", 1}, {"abc", 7}, {" 5", 7}, {"99999999999", 7}, {"", 7},
    };
    for (const auto& [text, expected] : ints) {
        int32_t value = 7;
        StringToInt(text, value);
        EXPECT_EQ(value, expected) << '"' << text << '"';
    }
    float value = 0.0f;
    // Parsing stops at the comma, which is not a decimal point here, and still reports success.
    EXPECT_TRUE(StringToFloat("2.5,1", value));
    EXPECT_FLOAT_EQ(value, 2.5f);
}

TEST(Dator, ArithmeticAndComparison)
{
    int32_t number = 10;
    CPIntDator intDator(&number);
    // 10 plus 5, minus the 3 from the leading digit of 3x; nothing has no digits and adds nothing,
    // giving 12.
    intDator.Add("5");
    intDator.Subtract("3x");
    intDator.Add("nothing");
    EXPECT_EQ(number, 12);
    EXPECT_TRUE(intDator.IsEqual("12"));
    // For this int dator, 12.0 does not count as equal to 12.
    EXPECT_TRUE(intDator.IsNotEqual("12.0"));
    EXPECT_FALSE(intDator.IsList());
    EXPECT_EQ(intDator.GetClassName(), "CPDator");

    float real = 0.5f;
    CPFloatDator floatDator(&real);
    // 0.5 plus 0.25 minus 1 gives -0.25.
    floatDator.Add("0.25");
    floatDator.Subtract("1");
    EXPECT_TRUE(floatDator.IsEqual("-0.25"));
    EXPECT_EQ(floatDator.GetClassName(), "CPDator");
}
