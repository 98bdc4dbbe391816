/*
 * Loads the game's text data (interface strings, a level's checkpoints and enemy sources, the shop
 * tables and presets, the player's saved car setup and the difficulty coefficients) and keeps the
 * best-time record tables, saved and read through ScoresFile. Each loader clears what it owns
 * before reading, so a missing file leaves that data empty or at its defaults. Shop lines are
 * split by ShopFields, read field by field in a fixed order per table, and pass through AddItem,
 * which keeps both a lookup map and the file order. The constructor makes the object the single
 * instance and the interface's string source, and the destructor undoes both only while they still
 * point at it.
 */
#include "Game/PGameData.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <tuple>

#include "Core/PConfigManager.h"
#include "Core/PFile.h"
#include "Core/PLog.h"
#include "Core/PTextReader.h"
#include "Core/PTokenizer.h"
#include "Game/PScoresFile.h"
#include "Interface/PInterface.h"
#include "Platform/FileSystem.h"

// Set by the constructor; the destructor resets it only while it still names that object.
CPGameData* CPGameData::s_instance = nullptr;

namespace {

constexpr const char* kScoresFile = "Data\\scores.dat";
constexpr const char* kShopFile = "Data\\shop.txt";

// The leading integer of a field, 0 when there is none; out-of-range values saturate.
int32_t LeadingInt(const std::string& field)
{
    // strtol reads leading digits and ignores the rest, so "12abc" gives 12 and "abc" gives 0;
    // strtol saturates at the range of long, and the clamp narrows that to int32, so "99999999999"
    // gives INT32_MAX.
    const long value = std::strtol(field.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

float LeadingFloat(const std::string& field)
{
    // No number gives 0.0f, and trailing text after the number is ignored.
    return std::strtof(field.c_str(), nullptr);
}

// "jeep,60;wagon,40" -> jeep [0, 60), wagon [60, 100).
std::vector<SPMissionEntry> ParseNameList(const std::string& field)
{
    std::vector<SPMissionEntry> list;
    CPTokenizer groups(field, ";", true);
    std::string group;
    int32_t start = 0;
    while (groups.GetNextToken(group)) {
        CPTokenizer parts(group, ",", true);
        SPMissionEntry entry;
        std::string count;
        parts.GetNextToken(entry.name);
        parts.GetNextToken(count);
        entry.rangeStart = start;
        // The sum is taken in 64 bits, so a huge count clamps instead of overflowing; a missing
        // count adds 0 (an empty range), and a negative one ends the range before its start, so
        // "a,10;b,-5" gives a [0, 10) and b [10, 5).
        entry.rangeEnd = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{start} + LeadingInt(count), INT32_MIN, INT32_MAX));
        start = entry.rangeEnd;
        list.push_back(std::move(entry));
    }
    return list;
}

// A missing field reads as empty, so it parses to 0 or an empty list.
std::string NextField(CPTokenizer& fields)
{
    std::string field;
    fields.GetNextToken(field);
    return field;
}

SPCheckPoint ParseCheckPoint(const std::string& line)
{
    // Space-separated fields in order: a float, three integers, a name list, an integer, a second
    // name list.
    CPTokenizer fields(line, " ", true);
    SPCheckPoint point;
    point.value1 = LeadingFloat(NextField(fields));
    point.value2 = LeadingInt(NextField(fields));
    point.value3 = LeadingInt(NextField(fields));
    point.value4 = LeadingInt(NextField(fields));
    point.names1 = ParseNameList(NextField(fields));
    point.value5 = LeadingInt(NextField(fields));
    point.names2 = ParseNameList(NextField(fields));
    return point;
}

std::string SlotName(const std::string& line)
{
    // "none" marks an empty slot, which PriceOf prices at 0.
    return line == "none" ? std::string() : line;
}

template <class T>
float PriceOf(const SPItemTable<T>& table, const std::string& name)
{
    if (name.empty())
        return 0.0f;
    // A name missing from the table also costs 0 rather than failing.
    const auto found = table.items.find(name);
    return found == table.items.end() ? 0.0f : static_cast<float>(found->second.price);
}

// The fields of a shop line, split at runs of blanks; fields past the end read as empty (0).
class ShopFields {
public:
    explicit ShopFields(const std::string& line)
    {
        // Extraction with >> splits at any whitespace, tabs included, so runs of blanks never give
        // empty fields.
        std::istringstream in(line);
        std::string field;
        while (in >> field)
            m_fields.push_back(field);
    }
    // Each call consumes one field; past the end it returns "", so Int and Float then give 0.
    std::string Text() { return m_next < m_fields.size() ? m_fields[m_next++] : std::string(); }
    int32_t Int() { return LeadingInt(Text()); }
    float Float() { return LeadingFloat(Text()); }

private:
    std::vector<std::string> m_fields;
    size_t m_next = 0;
};

// A name already in the table keeps its first record: the listing shows each item once.
template <class T>
void AddItem(SPItemTable<T>& table, const std::string& name, const T& item, int32_t line)
{
    // emplace leaves the map untouched and reports false for a repeated name, so the first record
    // of a name wins and the later line goes only to the report.
    if (name.empty() || !table.items.emplace(name, item).second) {
        ReportFailure(ShownPath(kShopFile) + ", line " + std::to_string(line) + ": the item \"" + name + "\" is " +
                      (name.empty() ? "unnamed" : "listed twice") + "; the line is skipped");
        return;
    }
    // The order list keeps its own copy of each item in file order, next to the map used for
    // lookups.
    table.order.emplace_back(name, item);
}

template <class T>
void ClearTable(SPItemTable<T>& table)
{
    table.items.clear();
    table.order.clear();
}

SPPartItem ParsePart(ShopFields& f)
{
    SPPartItem item;
    item.nameKey = f.Text();
    item.price = f.Int();
    item.value = f.Float();
    item.descriptionKey = f.Text();
    item.unlockLevel = f.Int();
    return item;
}

SPCarSetup ParsePreset(ShopFields& f)
{
    SPCarSetup setup;
    // A preset line holds nine slot names in this order, then the super weapon count, then the
    // mine.
    for (std::string* slot : {&setup.weapon1, &setup.weapon2, &setup.weapon3, &setup.equipment1, &setup.equipment2,
                              &setup.bumper, &setup.engine, &setup.armour, &setup.superWeapon})
        *slot = SlotName(f.Text());
    // The count is held to 0..3, so a preset listing 5 keeps 3.
    setup.superWeaponCount = std::clamp(f.Int(), 0, 3);
    setup.mine = SlotName(f.Text());
    return setup;
}

bool IsBetter(const SPRecordEntry& a, const SPRecordEntry& b)
{
    // Times compare as minutes, then seconds, then hundredths; the lower time is better, so
    // 1:59.99 beats 2:00.00.
    return std::tie(a.minutes, a.seconds, a.hundredths) < std::tie(b.minutes, b.seconds, b.hundredths);
}

} // namespace

// Each record table starts with RECORD_ENTRIES default entries, so CheckPlayerRecords finds it
// full and inserts by time.
CPGameData::CPGameData()
    : m_records(RECORD_TABLES, std::vector<SPRecordEntry>(RECORD_ENTRIES, SPRecordEntry{})),
      m_aiPositions(100),
      m_playersPanel(20)
{
    s_instance = this;
    // Bucket space for about 100 keys is set aside ahead of loading.
    m_enemySources.rehash(100);
    m_strings.rehash(100);
    CPInterface::SetStrings(this);
}

CPGameData::~CPGameData()
{
    // Bonus objects are let go while GetInstance still answers, in case their release asks.
    m_bonuses.clear();
    // Another object that has since become the instance stays registered.
    if (s_instance == this)
        s_instance = nullptr;
    if (CPInterface::GetStrings() == this)
        CPInterface::SetStrings(nullptr);
}

std::string CPGameData::GetString(const std::string& key) const
{
    // A missing key reads as an empty string.
    const auto found = m_strings.find(key);
    return found == m_strings.end() ? std::string() : found->second;
}

void CPGameData::LoadStrings()
{
    // The level results and kill count are reset even when the strings file then fails to load.
    for (SPLevelResult& result : m_levelResults)
        result = SPLevelResult{};
    m_kills = 0;

    CPFile file("Data\\strings.txt", false);
    if (file.Load() < 0 || !file.GetData())
        return;
    CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
    std::string line;
    while (reader.ReadLine(line)) {
        // Each line is "key~text"; a later line with the same key replaces the text, a line
        // without "~" maps its key to "", and text past a second "~" is dropped.
        CPTokenizer fields(line, "~", true);
        std::string key = NextField(fields);
        m_strings[key] = NextField(fields);
    }
}

void CPGameData::LoadMissionInfo(const std::string& fileName, const SPSourcePoints* sourcePoints)
{
    // A file that fails to load leaves no checkpoints, while the enemy sources from the previous
    // level stay until a file loads.
    m_checkPoints.clear();
    CPFile file("Data\\Levels\\" + fileName, false);
    if (file.Load() < 0 || !file.GetData())
        return;
    CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
    std::string line;
    // Checkpoint lines run up to a line reading exactly "sources"; all later lines describe
    // sources.
    while (reader.ReadLine(line) && line != "sources")
        m_checkPoints.push_back(ParseCheckPoint(line));

    m_enemySources.clear();
    while (reader.ReadLine(line)) {
        CPTokenizer fields(line, " ", true);
        const std::string positionName = NextField(fields);
        const std::string sourceKey = NextField(fields);
        SPEnemyInfo info;
        // An unknown position name, or no position table, keeps the default position.
        if (sourcePoints) {
            const auto found = sourcePoints->find(positionName);
            if (found != sourcePoints->end())
                info.position = found->second;
        }
        // A source is active unless its field is exactly "0"; a missing field reads as "" and so
        // counts as active.
        info.active = NextField(fields) != "0";
        info.value = LeadingFloat(NextField(fields));
        info.names = ParseNameList(NextField(fields));
        // Several sources may share a key; they are collected in file order under it.
        m_enemySources[sourceKey].push_back(std::move(info));
    }
}

void CPGameData::LoadShop()
{
    // All tables and presets are emptied first, so a missing shop file leaves an empty shop.
    for (auto* table : {&m_bumpers, &m_equipment, &m_armour})
        ClearTable(*table);
    ClearTable(m_weapons);
    ClearTable(m_mines);
    ClearTable(m_superWeapons);
    ClearTable(m_engines);
    m_setupPresets.clear();

    CPFile file(kShopFile, false);
    if (file.Load() < 0 || !file.GetData())
        return;
    CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
    std::string line;
    while (reader.ReadLine(line)) {
        ShopFields f(line);
        const std::string table = f.Text();
        const int32_t at = reader.GetLineCount();
        // Preset lines carry no item name: their slot names follow the table word directly.
        if (table == "preset") {
            m_setupPresets.push_back(ParsePreset(f));
            continue;
        }
        const std::string name = f.Text();
        if (table == "weapon") {
            SPWeaponItem item;
            item.nameKey = f.Text();
            item.price = f.Int();
            item.projectilesPerShot = f.Int();
            item.value1 = f.Float();
            item.value2 = f.Int();
            item.damage = f.Float();
            item.value3 = f.Float();
            item.roundsPerAmmo = f.Int();
            item.fireRate = f.Float();
            item.value4 = f.Float();
            item.descriptionKey = f.Text();
            item.unlockLevel = f.Int();
            AddItem(m_weapons, name, item, at);
        } else if (table == "mine") {
            SPMineItem item;
            item.nameKey = f.Text();
            item.price = f.Int();
            item.value1 = f.Int();
            item.value2 = f.Float();
            item.value3 = f.Float();
            item.value4 = f.Int();
            item.value5 = f.Float();
            item.value6 = f.Float();
            item.value7 = f.Float();
            item.descriptionKey = f.Text();
            item.unlockLevel = f.Int();
            AddItem(m_mines, name, item, at);
        } else if (table == "super") {
            SPSuperWeaponItem item;
            item.nameKey = f.Text();
            item.price = f.Int();
            item.descriptionKey = f.Text();
            item.unlockLevel = f.Int();
            AddItem(m_superWeapons, name, item, at);
        } else if (table == "bumper") {
            AddItem(m_bumpers, name, ParsePart(f), at);
        } else if (table == "equipment") {
            AddItem(m_equipment, name, ParsePart(f), at);
        } else if (table == "armour") {
            AddItem(m_armour, name, ParsePart(f), at);
        } else if (table == "engine") {
            SPEngineItem item;
            item.nameKey = f.Text();
            item.price = f.Int();
            // Every element of the engine's value array takes the next field in turn.
            for (float& value : item.values)
                value = f.Float();
            item.descriptionKey = f.Text();
            item.unlockLevel = f.Int();
            AddItem(m_engines, name, item, at);
        } else {
            ReportFailure(ShownPath(kShopFile) + ", line " + std::to_string(at) + ": \"" + table +
                          "\" is no shop table; the line is skipped");
        }
    }
}

void CPGameData::InitPlayer()
{
    // Without the file the default setup is used; either way it becomes both the current and the
    // committed setup.
    SPCarSetup setup;
    CPFile file("DATA\\player.dat", false);
    if (file.Load() >= 0 && file.GetData()) {
        CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
        std::string line;
        // A short file leaves the remaining slots empty: ReadLine gives "" once it runs out.
        for (std::string* slot : {&setup.weapon1, &setup.weapon2, &setup.weapon3, &setup.mine, &setup.armour,
                                  &setup.bumper, &setup.engine, &setup.superWeapon}) {
            reader.ReadLine(line);
            *slot = SlotName(line);
        }
        reader.ReadLine(line);
        // Unlike preset lines, the count read here is not clamped.
        setup.superWeaponCount = LeadingInt(line);
        for (std::string* slot : {&setup.equipment1, &setup.equipment2}) {
            reader.ReadLine(line);
            *slot = SlotName(line);
        }
    }
    m_currentSetup = setup;
    CommitCarSetup();
}

void CPGameData::CommitCarSetup()
{
    m_committedSetup = m_currentSetup;
}

float CPGameData::GetSetupValue(const SPCarSetup& setup) const
{
    // The value is the sum of the prices of the filled slots, with the super weapon priced per
    // unit: weapons of 100 and 40 and a super weapon of 50 held twice give 240.
    float value = 0.0f;
    value += PriceOf(m_weapons, setup.weapon1);
    value += PriceOf(m_weapons, setup.weapon2);
    value += PriceOf(m_weapons, setup.weapon3);
    value += PriceOf(m_equipment, setup.equipment1);
    value += PriceOf(m_equipment, setup.equipment2);
    value += PriceOf(m_armour, setup.armour);
    value += PriceOf(m_bumpers, setup.bumper);
    value += PriceOf(m_engines, setup.engine);
    value += PriceOf(m_mines, setup.mine);
    value += PriceOf(m_superWeapons, setup.superWeapon) * static_cast<float>(setup.superWeaponCount);
    return value;
}

void CPGameData::SetDifficult()
{
    // In this case all four coefficients are 1 and coeff.dat is not read.
    if (Config::cam_speed != 0 && m_difficult) {
        m_coeff1 = m_coeff2 = m_coeff3 = m_coeff4 = 1.0f;
        return;
    }
    CPFile file("DATA\\coeff.dat", false);
    if (file.Load() < 0 || !file.GetData())
        return;
    CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
    // The file's first four lines set these coefficients in this order.
    float* const coefficients[] = {&m_coeff1, &m_coeff2, &m_coeff3, &m_coeff4};
    std::string line;
    // A short file keeps the earlier values of the lines it lacks rather than zeroing the
    // multipliers (a zero time limit or zero damage).
    for (float* coefficient : coefficients) {
        if (!reader.ReadLine(line))
            break;
        *coefficient = LeadingFloat(line);
    }
}

void CPGameData::ClearGameData()
{
    m_roundTimes = SPRoundTimes{};
    m_aiPositions.clear();
    m_playersPanel.clear();
    // Dropping an entry lets its object go, which tells the object it is being deleted.
    m_bonuses.clear();
}

void CPGameData::SetRoundTime(float time)
{
    const int32_t count = m_roundTimes.roundCount;
    std::vector<float>& times = m_roundTimes.times;
    // A round count below 1 names no slot to replace, so the time is appended.
    if (count >= 1 && times.size() >= static_cast<size_t>(count))
        times[count - 1] = time;
    else
        times.push_back(time);
}

bool CPGameData::CheckPlayerRecords(int32_t table, const SPRecordEntry& entry)
{
    // Script-supplied table numbers outside 1..6 would index past the tables.
    if (table < 1 || table > RECORD_TABLES)
        return false;
    // Tables are numbered from 1.
    std::vector<SPRecordEntry>& records = m_records[table - 1];
    // A table holding fewer than RECORD_ENTRIES takes any entry without comparing times.
    if (records.size() < RECORD_ENTRIES) {
        records.push_back(entry);
        return true;
    }
    // The stable sort keeps equal times in their held order, and the search looks for the first
    // held entry strictly worse than the new one, so a tie never displaces an earlier record.
    std::stable_sort(records.begin(), records.end(), IsBetter);
    const auto place = std::find_if(records.begin(), records.end(),
                                    [&](const SPRecordEntry& held) { return IsBetter(entry, held); });
    if (place == records.end())
        return false;
    // A new 1:15 against held 1:00 and 1:30 lands before 1:30; the erase then drops the entry
    // pushed past RECORD_ENTRIES.
    records.insert(place, entry);
    records.erase(records.begin() + RECORD_ENTRIES);
    return true;
}

void CPGameData::SaveScore() const
{
    // The whole file image is built in memory before anything is written.
    const std::vector<uint8_t> image = ScoresFile::Write(m_records);
    CPFileWriter writer(kScoresFile, true);
    writer.Write(image.data(), static_cast<int>(image.size()));
    // A file that cannot be created is skipped: the tables stay in memory for a later save.
    if (writer.Save() < 0)
        ReportFailure(ShownPath(kScoresFile) + " cannot be written: the records are not saved");
}

void CPGameData::LoadScore()
{
    CPFile file(kScoresFile, true);
    if (file.Load() < 0) {
        // No records saved yet is the normal first run; a file there that cannot be read is not.
        if (Platform::FindFile(kScoresFile))
            ReportFailure(ShownPath(kScoresFile) + " cannot be read: " + WhyFileDoesNotLoad(kScoresFile) +
                          "; the records start empty");
        return;
    }
    std::string error;
    // A failed read is reported with the reason ScoresFile gives.
    if (!ScoresFile::Read(file.GetData(), file.GetSize(), m_records, error))
        ReportFailure(ShownPath(kScoresFile) + " is damaged (" + error + "); the records start empty");
}
