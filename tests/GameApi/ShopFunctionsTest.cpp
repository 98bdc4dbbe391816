/*
 * Tests the shop's script functions against a small catalogue. SetUp registers a menu script that
 * loops forever, so the menu keeps a command queue. It then writes kShop as Data/shop.txt and
 * loads it with data.LoadShop. The tests check the parsed tables, the Info and Names functions,
 * money, the chosen and committed car set-ups, the AutoSetting presets, and the texts the sample
 * shop.lua shows. Tests set data fields such as m_currentLevel, m_money and m_difficult directly,
 * which changes what the script functions list or allow.
 */
#include <fstream>
#include <sstream>

#include "GameApiFixture.h"

namespace {

using Results = std::vector<std::string>;

// Two of each kind where listing matters; unlock missions 1 to 3.
const char* const kShop = R"(// a small catalogue
weapon lgun t_lgun 300 1 0.5 2 10 0.25 100 6 0.75 d_lgun 1
weapon mgun t_mgun 600 1 0.5 1 14 0.2 150 8 0 d_mgun 2
weapon gauss t_gauss 2000 1 1 1 90 1 10 1 0 d_gauss 3
mine spike t_spike 200 4 1.5 2 3 5 6 7 d_spike 1
super wave t_wave 400 d_wave 1
bumper ram t_ram 250 1.5 d_ram 1
equipment repair t_repair 350 5 d_repair 1
equipment analyzer t_analyzer 300 1 d_analyzer 1
armour steel t_steel 400 1.25 d_steel 1
engine engine1 t_engine1 500 1.1 2 3 4 5 d_engine1 2
preset lgun none none none none none none none none 0 none
preset mgun none none none none none none steel none 0 none
preset mgun lgun none repair none ram none steel wave 2 spike
)";

class ShopFunctionsTest : public ::testing::Test, public GameApiFixture {
protected:
    // The script has to be in the loaded list before GetScript can find it and hand back the menu
    // that Received reads.
    void SetUp() override
    {
        folder.Write("Data/Scripts/gamemenu.lua", "while true do Update() end");
        LoadScriptList("gamemenu t_system interface\n");
        CPSmartPointer<CPLuaScript> found;
        manager.GetScript("gamemenu", found);
        menu = found.Get();
        folder.Write("Data/shop.txt", kShop);
        // Only some keys get texts. The tests expect every other name or description key to read
        // as an empty string.
        data.m_strings = {{"t_lgun", "Light gun"}, {"d_lgun", "Quick"}, {"t_engine1", "Tuned"}};
        data.LoadShop();
    }
    // The commands the menu script received since the last call, oldest first.
    Results Received() const
    {
        Results out;
        // The queue is walked in reverse so that the commands come out oldest first.
        for (auto it = menu->GetQueue().rbegin(); it != menu->GetQueue().rend(); ++it)
            out.push_back(it->name + ":" + (it->params.empty() ? "" : it->params[0]));
        // Draining the queue means the next call reports only commands that arrive after this one.
        while (menu->SetNextCommand()) {
        }
        return out;
    }

    CPLuaScript* menu = nullptr;
};

TEST_F(ShopFunctionsTest, CatalogueFileFillsTheTablesInOrder)
{
    // The tables keep file order, so gauss, the third weapon line, is third in the list.
    ASSERT_EQ(data.m_weapons.order.size(), 3u);
    EXPECT_EQ(data.m_weapons.order[2].first, "gauss");
    EXPECT_EQ(data.m_weapons.items.at("lgun").fireRate, 6.0f);
    EXPECT_EQ(data.m_equipment.order.size(), 2u);
    ASSERT_EQ(data.m_setupPresets.size(), 3u);
    EXPECT_EQ(data.m_setupPresets[2].superWeaponCount, 2);
    EXPECT_EQ(data.m_setupPresets[2].equipment1, "repair");
    // Each "none" in a preset line is an empty slot, and the super weapon count of 2 comes from
    // the second-to-last field.
    EXPECT_EQ(data.m_setupPresets[2].weapon3, "") << "none is an empty slot";

    // Bad lines are skipped with a word on stderr; loading again starts afresh.
    folder.Write("Data/shop.txt", "weapon lgun a 1\nweapon lgun b 2\nrocket x y 3\nweapon\npreset lgun\n");
    // The stderr text must name each bad line by its number. The first lgun line wins, with the
    // name key "a", and the engines from the earlier load are gone.
    testing::internal::CaptureStderr();
    data.LoadShop();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("line 2: the item \"lgun\" is listed twice"), std::string::npos) << said;
    EXPECT_NE(said.find("line 3: \"rocket\" is no shop table"), std::string::npos) << said;
    EXPECT_NE(said.find("line 4: the item \"\" is unnamed"), std::string::npos) << said;
    ASSERT_EQ(data.m_weapons.order.size(), 1u);
    EXPECT_EQ(data.m_weapons.items.at("lgun").nameKey, "a");
    EXPECT_EQ(data.m_setupPresets.size(), 1u);
    EXPECT_TRUE(data.m_engines.items.empty());
}

TEST_F(ShopFunctionsTest, SampleCatalogueLoadsWhole)
{
    // DM_SOURCE_DIR points at the repository's data, and the sample catalogue must load without a
    // single warning.
    std::ifstream in(DM_SOURCE_DIR "/data/Data/shop.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    folder.Write("Data/shop.txt", text.str());
    testing::internal::CaptureStderr();
    data.LoadShop();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_GE(data.m_setupPresets.size(), 3u) << "three presets for the first mission";
    // Each weapon, armour and mine named in a preset must be an item the catalogue knows, or else
    // empty.
    for (const auto& preset : data.m_setupPresets)
        for (const std::string* name : {&preset.weapon1, &preset.weapon2, &preset.armour, &preset.mine})
            EXPECT_TRUE(name->empty() || Eval1("return IsValidGameDataName('" + *name + "')") == "true") << *name;
    EXPECT_FALSE(data.m_weapons.order.empty());

    // Each engine takes the car faster than the one before it, for more money; every gun is on
    // sale by the campaign's last race (its third, campaign.lua).
    const auto& engines = data.m_engines.order;
    ASSERT_GE(engines.size(), 2u);
    // values[0] is treated as the engine's top-speed factor, so even the first engine must raise
    // it above 1.
    EXPECT_GT(engines[0].second.values[0], 1.0f) << "the top speed's factor";
    for (size_t i = 1; i < engines.size(); ++i) {
        EXPECT_GT(engines[i].second.values[0], engines[i - 1].second.values[0]) << engines[i].first;
        EXPECT_GT(engines[i].second.price, engines[i - 1].second.price) << engines[i].first;
    }
    for (const auto& [name, gun] : data.m_weapons.order)
        EXPECT_LE(gun.unlockLevel, 3) << name;
}

TEST_F(ShopFunctionsTest, InfoGivesTextsNumbersAndUnlockMission)
{
    const struct {
        const char* call;
        const char* results;
    } cases[] = {
        {"GetWeaponInfo('lgun')", "'Light gun' 300 1 0.5 2 10 0.25 100 6 0.75 'Quick' 1"},
        {"GetMineInfo('spike')", "'' 200 4 1.5 2 3 5 6 7 '' 1"},
        {"GetSuperWeaponInfo('wave')", "'' 400 '' 1"},
        {"GetBumperInfo('ram')", "'' 250 1.5 '' 1"},
        {"GetEquipmentInfo('analyzer')", "'' 300 1 '' 1"},
        {"GetArmorInfo('steel')", "'' 400 1.25 '' 1"},
        {"GetEngineInfo('engine1')", "'Tuned' 500 1.100000024 2 3 4 5 '' 2"},
        {"GetWeaponInfo('spike')", ""}, // an item of another table
        {"GetArmorInfo()", ""},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& value : Eval(std::string("return ") + c.call))
            joined += (joined.empty() ? "" : " ") + value;
        EXPECT_EQ(joined, c.results) << c.call;
    }
    // Looking up a description key that is missing enters it into m_strings with an empty text.
    EXPECT_EQ(data.m_strings.count("d_wave"), 1u) << "a missing key is entered with the empty text";
    // Names are matched exactly, so 'Lgun' is not valid, and a call with no argument returns
    // false.
    EXPECT_EQ(Eval("return IsValidGameDataName('engine1'), IsValidGameDataName('spike'), "
                   "IsValidGameDataName('Lgun'), IsValidGameDataName()"),
              (Results{"true", "true", "false", "false"}));
}

TEST_F(ShopFunctionsTest, NamesListUnlockedItemsNotYetChosen)
{
    // gauss unlocks in mission 3, so at level 2 it is hidden. Setting m_difficult then lists every
    // gun whatever its mission.
    data.m_currentLevel = 2;
    EXPECT_EQ(Eval("return GetWeaponNames()"), (Results{"2", "{'lgun','mgun'}"})) << "gauss unlocks in mission 3";
    data.m_difficult = true;
    EXPECT_EQ(Eval("return GetWeaponNames()"), (Results{"3", "{'lgun','mgun','gauss'}"})) << "all unlocked";

    // The chosen items drop out of their lists: mgun from the weapons, analyzer from the
    // equipment, and ram, steel and spike from their one-item tables. wave stays on offer while
    // only 2 of its charges are chosen.
    Eval("SetCarInfo('', 'mgun', '', 'analyzer', '', 'ram', '', 'steel', 'wave', 2, 'spike')");
    const struct {
        const char* call;
        const char* count;
        const char* names;
    } cases[] = {
        {"GetWeaponNames", "2", "{'lgun','gauss'}"},   {"GetEquipmentNames", "1", "{'repair'}"},
        {"GetBumperNames", "0", "{}"},                 {"GetArmorNames", "0", "{}"},
        {"GetMineNames", "0", "{}"},                   {"GetEngineNames", "1", "{'engine1'}"},
        {"GetSuperWeaponNames", "1", "{'wave'}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(std::string("return ") + c.call + "()"), (Results{c.count, c.names})) << c.call;

    Eval("SetCarInfo('', 'mgun', '', 'analyzer', '', 'ram', '', 'steel', 'wave', 3, 'spike')");
    // At 3 charges the super weapon list is empty.
    EXPECT_EQ(Eval("return GetSuperWeaponNames()"), (Results{"0", "{}"})) << "three charges are the most";
}

TEST_F(ShopFunctionsTest, MoneyIsAFloatAndTheMenuHearsOfIt)
{
    Received();
    Eval("SetMoney(1234.567)");
    // The menu hears the sum rounded to two places, while GetMoney gives the stored float,
    // 1234.567017.
    EXPECT_EQ(Received(), Results{"change_money:1234.57"});
    EXPECT_EQ(Eval1("return GetMoney()"), "1234.567017");
    Eval("SetMoney(0/0) SetMoney(1e300)");
    // NaN becomes 0, and 1e300 clamps to the largest float.
    EXPECT_EQ(data.m_money, 3.40282347e38f) << "NaN reads as 0, the rest saturates";
}

TEST_F(ShopFunctionsTest, ChosenSetupIsCommittedForTheRace)
{
    // The charge count 2.9 reads back as 2.
    const std::string all = "'lgun','mgun','gauss','repair','analyzer','ram','engine1','steel','wave',2.9,'spike'";
    Eval("SetCarInfo(" + all + ")");
    EXPECT_EQ(Eval("return GetCarInfo()"), (Results{"'lgun'", "'mgun'", "'gauss'", "'repair'", "'analyzer'", "'ram'",
                                                     "'engine1'", "'steel'", "'wave'", "2", "'spike'"}));
    // GetRealCarInfo always returns 11 values, and they stay empty until the set-up is committed.
    EXPECT_EQ(Eval1("return select('#', GetRealCarInfo())"), "11");
    EXPECT_EQ(Eval1("return (GetRealCarInfo())"), "''") << "nothing fitted yet";
    // Clearing the chosen set-up after the commit must leave the committed copy as it was.
    Eval("CommitCarSettings() SetCarInfo('', '', '', '', '', '', '', '', '', 0, '')");
    EXPECT_EQ(Eval("return GetRealCarInfo()"), (Results{"'lgun'", "'mgun'", "'gauss'", "'repair'", "'analyzer'",
                                                         "'ram'", "'engine1'", "'steel'", "'wave'", "2", "'spike'"}));
    EXPECT_EQ(Eval1("return (GetCarInfo())"), "''");
    EXPECT_EQ(data.m_committedSetup.armour, "steel");
}

TEST_F(ShopFunctionsTest, AutoSettingBuysTheDearestAffordablePreset)
{
    // Presets are worth 300, 1000 and 2900; the chosen set-up (a light gun) trades in for 300.
    const struct {
        float money;
        int32_t mission;
        const char* weapon;
        const char* money_after;
    } cases[] = {
        {2600.0f, 1, "mgun", "0"},    // exactly the dearest
        {2599.0f, 1, "mgun", "1899"}, // one short: the middle one
        {0.0f, 1, "lgun", "0"},       // the cheapest is the trade-in itself
        {5000.0f, 2, "mgun", "2400"}, // a list shorter than the mission's offers what it holds
    };
    // Worked cases. With 2600 and the 300 trade-in there are 2900, enough for the dearest, leaving
    // 0. With 2599 there are 2899, so the 1000 preset is bought, leaving 1899. With 0 only the 300
    // preset fits, leaving 0. With 5000 at mission 2 the dearest is bought, leaving 2400.
    for (const auto& c : cases) {
        data.m_money = c.money;
        data.m_currentLevel = c.mission;
        Eval("SetCarInfo('lgun', '', '', '', '', '', '', '', '', 0, '')");
        Received();
        Eval("AutoSetting()");
        EXPECT_EQ(Eval1("return (GetCarInfo())"), std::string("'") + c.weapon + "'") << c.money;
        EXPECT_EQ(Eval1("return GetMoney()"), c.money_after) << c.money;
        // Each purchase sends exactly one command to the menu.
        EXPECT_EQ(Received().size(), 1u);
    }

    // A purchase the player cannot afford changes nothing and tells nobody.
    data.m_setupPresets.resize(1);
    data.m_setupPresets[0].weapon1 = "gauss";
    data.m_money = 100.0f;
    Eval("SetCarInfo('lgun', '', '', '', '', '', '', '', '', 0, '')");
    Received();
    Eval("AutoSetting()");
    EXPECT_EQ(Eval1("return (GetCarInfo())"), "'lgun'");
    EXPECT_EQ(data.m_money, 100.0f);
    EXPECT_TRUE(Received().empty());
    data.m_setupPresets.clear();
    Eval("AutoSetting()");
    EXPECT_EQ(data.m_money, 100.0f) << "no presets: nothing to buy";
}

// The shop screens' own purchase: list, price, pay and fit, refused when the money falls short.
TEST_F(ShopFunctionsTest, ScriptBuysWhatTheMoneyPaysFor)
{
    // Buy takes the gun at a position in GetWeaponNames, reads its price as GetWeaponInfo's second
    // result, and refuses when the money is short. Otherwise it pays and fits the gun on the first
    // mount, keeping every other slot.
    Eval(R"(function Buy(slot)
        local count, names = GetWeaponNames()
        local name = names[slot]
        local _, price = GetWeaponInfo(name)
        if GetMoney() < price then return false end
        SetMoney(GetMoney() - price)
        local w1, w2, w3, e1, e2, b, e, a, s, n, m = GetCarInfo()
        SetCarInfo(name, w2, w3, e1, e2, b, e, a, s, n, m)
        return true
    end)");
    data.m_currentLevel = 2;
    data.m_money = 700.0f;
    // At level 2 the list is lgun then mgun. Buying the 600 mgun out of 700 leaves 100, too little
    // for the 300 lgun.
    EXPECT_EQ(Eval1("return Buy(2)"), "true");
    EXPECT_EQ(data.m_currentSetup.weapon1, "mgun");
    EXPECT_EQ(data.m_money, 100.0f);
    EXPECT_EQ(Eval1("return Buy(1)"), "false");
    EXPECT_EQ(data.m_currentSetup.weapon1, "mgun");
    EXPECT_EQ(data.m_money, 100.0f);
}

// The garage's gun row (the sample shop script) over the small catalogue: a gun offered onto a mount
// that holds another, which is taken back for half its price. A swap to a cheaper gun says what it
// pays the player, who needs no money for it; one that costs says its price, or what is missing.
TEST_F(ShopFunctionsTest, TheGarageSaysWhatAGunSwapPaysOrCosts)
{
    // SetText and UpdateInterfaceBuffers are replaced after the file runs. The first collects each
    // text by name and the second does nothing, so the script can run without an interface. An
    // empty result means no error; otherwise lastError says why.
    std::ifstream in(DM_SOURCE_DIR "/data/Data/Scripts/shop.lua", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    folder.Write("Data/Scripts/shop.lua", text.str());
    ASSERT_EQ(Eval("dofile('Data/Scripts/shop.lua') texts = {} "
                   "SetText = function(screen, name, text) texts[name] = text end "
                   "UpdateInterfaceBuffers = function() end"),
              Results{}) << lastError;
    // Mission 3 puts every gun on sale.
    data.m_currentLevel = 3;
    const struct {
        const char* fitted; // on mount 1, the gun offered onto it
        int presses;        // of the gun row, from the first gun on sale
        const char* money;
        const char* mount;
        const char* buy;
        // Worked cases. The 2000 gauss is taken back for 1000, and the 300 Light gun costs 700
        // less, so the money goes from 0 to 700. The Light gun is taken back for 150, so the gauss
        // costs 1850: 5000 leaves 3150, while 100 is 1750 short and nothing changes.
        const char* after; // mount 1 and the money once the row's purchase is pressed
    } cases[] = {
        {"gauss", 0, "0", "Onto mount 1, the gauss taken back for 1000", "Swap to the Light gun: you get 700", "lgun 700"},
        {"lgun", 1, "5000", "Onto mount 1, the Light gun taken back for 150", "Buy the gauss for 1850", "gauss 3150"},
        {"lgun", 1, "100", "Onto mount 1, the Light gun taken back for 150", "The gauss: needs 1750 more", "lgun 100"},
    };
    for (const auto& c : cases) {
        // The texts are read after Shop.Show and before the purchase is pressed, so they describe
        // the offer and not its result.
        const Results shown = Eval(std::string("SetCarInfo('") + c.fitted + "', '', '', '', '', '', '', '', '', 0, '') "
                                   "SetMoney(" + c.money + ") Shop.Open() "
                                   "for _ = 1, " + std::to_string(c.presses) + " do Shop.Choice('gun', 1, true) end "
                                   "Shop.Choice('mount', -1, false) Shop.Show() "
                                   "local mount, buy = texts.offer_mount, texts.offer_buy "
                                   "Shop.Choice('buy_weapon', 1, true) "
                                   "return mount, buy, (GetCarInfo()) .. ' ' .. GetMoney()");
        EXPECT_EQ(shown, (Results{std::string("'") + c.mount + "'", std::string("'") + c.buy + "'",
                                  std::string("'") + c.after + "'"}))
            << c.fitted << " " << c.money << ": " << lastError;
    }
}

} // namespace
