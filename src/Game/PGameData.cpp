#include "Game/PGameData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "Core/PConfigManager.h"
#include "Core/PFile.h"
#include "Core/PTextReader.h"
#include "Core/PTokenizer.h"

CPGameData* CPGameData::s_instance = nullptr;

namespace {

// The leading integer of a field, 0 when there is none; out-of-range values saturate.
int32_t LeadingInt(const std::string& field)
{
    const long value = std::strtol(field.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

float LeadingFloat(const std::string& field)
{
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
    return line == "none" ? std::string() : line;
}

template <class T>
float PriceOf(const SPItemTable<T>& table, const std::string& name)
{
    if (name.empty())
        return 0.0f;
    const auto found = table.items.find(name);
    return found == table.items.end() ? 0.0f : static_cast<float>(found->second.price);
}

bool IsBetter(const SPRecordEntry& a, const SPRecordEntry& b)
{
    return std::tie(a.minutes, a.seconds, a.hundredths) < std::tie(b.minutes, b.seconds, b.hundredths);
}

// The fields of a shop line, read one by one; a field that is missing or not wholly a number
// marks the line bad.
class ShopFields {
public:
    explicit ShopFields(const std::string& line) : m_fields(line, " ", true) {}
    // Columns may be lined up with several spaces: the empty fields between them are skipped.
    std::string Text()
    {
        std::string field;
        while (m_fields.GetNextToken(field) && field.empty()) {
        }
        if (field.empty())
            m_bad = true;
        return field;
    }
    // An item slot of a preset: "-" is an empty slot.
    std::string Slot()
    {
        const std::string name = Text();
        return name == "-" ? std::string() : name;
    }
    int32_t Int()
    {
        const std::string field = Text();
        char* end = nullptr;
        const long value = std::strtol(field.c_str(), &end, 10);
        if (field.empty() || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
            m_bad = true;
        return m_bad ? 0 : static_cast<int32_t>(value);
    }
    float Float()
    {
        const std::string field = Text();
        char* end = nullptr;
        const float value = std::strtof(field.c_str(), &end);
        if (field.empty() || *end != '\0' || !std::isfinite(value))
            m_bad = true;
        return m_bad ? 0.0f : value;
    }
    // True when every field was read and none is left over.
    bool Good()
    {
        std::string extra;
        while (m_fields.GetNextToken(extra))
            if (!extra.empty())
                return false;
        return !m_bad;
    }

private:
    CPTokenizer m_fields;
    bool m_bad = false;
};

template <class T>
void AddItem(SPItemTable<T>& table, const std::string& name, const T& item)
{
    // A repeated name replaces the earlier item and keeps its place in the listing.
    const auto [at, added] = table.items.insert_or_assign(name, item);
    if (added) {
        table.order.emplace_back(name, item);
        return;
    }
    for (auto& entry : table.order)
        if (entry.first == name)
            entry.second = at->second;
}

template <class T>
void ClearTable(SPItemTable<T>& table)
{
    table.items.clear();
    table.order.clear();
}

} // namespace

CPGameData::CPGameData()
    : m_records(RECORD_TABLES, std::vector<SPRecordEntry>(RECORD_ENTRIES, SPRecordEntry{})),
      m_aiPositions(100),
      m_playersPanel(20)
{
    s_instance = this;
    m_enemySources.rehash(100);
    m_strings.rehash(100);
}

CPGameData::~CPGameData()
{
    // Bonus objects are let go while GetInstance still answers, in case their release asks.
    m_bonuses.clear();
    if (s_instance == this)
        s_instance = nullptr;
}

void CPGameData::LoadStrings()
{
    for (SPLevelResult& result : m_levelResults)
        result = SPLevelResult{};
    m_kills = 0;

    CPFile file("Data\\strings.txt", false);
    if (file.Load() < 0 || !file.GetData())
        return;
    CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
    std::string line;
    while (reader.ReadLine(line)) {
        CPTokenizer fields(line, "~", true);
        std::string key = NextField(fields);
        m_strings[key] = NextField(fields);
    }
}

void CPGameData::LoadMissionInfo(const std::string& fileName, const SPSourcePoints* sourcePoints)
{
    m_checkPoints.clear();
    CPFile file("Data\\Levels\\" + fileName, false);
    if (file.Load() < 0 || !file.GetData())
        return;
    CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
    std::string line;
    while (reader.ReadLine(line) && line != "sources")
        m_checkPoints.push_back(ParseCheckPoint(line));

    m_enemySources.clear();
    while (reader.ReadLine(line)) {
        CPTokenizer fields(line, " ", true);
        const std::string positionName = NextField(fields);
        const std::string sourceKey = NextField(fields);
        SPEnemyInfo info;
        if (sourcePoints) {
            const auto found = sourcePoints->find(positionName);
            if (found != sourcePoints->end())
                info.position = found->second;
        }
        info.active = NextField(fields) != "0";
        info.value = LeadingFloat(NextField(fields));
        info.names = ParseNameList(NextField(fields));
        m_enemySources[sourceKey].push_back(std::move(info));
    }
}

void CPGameData::LoadShop()
{
    ClearTable(m_weapons);
    ClearTable(m_mines);
    ClearTable(m_superWeapons);
    ClearTable(m_bumpers);
    ClearTable(m_equipment);
    ClearTable(m_armour);
    ClearTable(m_engines);
    m_setupPresets.clear();
    CPFile file("Data\\shop.txt", false);
    if (file.Load() < 0 || !file.GetData())
        return;
    CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
    std::string line;
    while (reader.ReadLine(line)) {
        ShopFields f(line);
        const std::string table = f.Text();
        if (table.empty())
            continue;
        const std::string name = table == "preset" ? std::string() : f.Text();
        bool good = false;
        if (table == "weapon") {
            SPWeaponItem w;
            w.nameKey = f.Text();
            w.price = f.Int();
            w.projectilesPerShot = f.Int();
            w.value1 = f.Float();
            w.value2 = f.Int();
            w.damage = f.Float();
            w.value3 = f.Float();
            w.roundsPerAmmo = f.Int();
            w.fireRate = f.Float();
            w.value4 = f.Float();
            w.descriptionKey = f.Text();
            w.unlockLevel = f.Int();
            if ((good = f.Good()))
                AddItem(m_weapons, name, w);
        } else if (table == "mine") {
            SPMineItem m;
            m.nameKey = f.Text();
            m.price = f.Int();
            m.value1 = f.Int();
            m.value2 = f.Float();
            m.value3 = f.Float();
            m.value4 = f.Int();
            m.value5 = f.Float();
            m.value6 = f.Float();
            m.value7 = f.Float();
            m.descriptionKey = f.Text();
            m.unlockLevel = f.Int();
            if ((good = f.Good()))
                AddItem(m_mines, name, m);
        } else if (table == "super") {
            SPSuperWeaponItem w;
            w.nameKey = f.Text();
            w.price = f.Int();
            w.descriptionKey = f.Text();
            w.unlockLevel = f.Int();
            if ((good = f.Good()))
                AddItem(m_superWeapons, name, w);
        } else if (table == "bumper" || table == "equipment" || table == "armour") {
            SPPartItem p;
            p.nameKey = f.Text();
            p.price = f.Int();
            p.value = f.Float();
            p.descriptionKey = f.Text();
            p.unlockLevel = f.Int();
            if ((good = f.Good()))
                AddItem(table == "bumper" ? m_bumpers : table == "equipment" ? m_equipment : m_armour, name, p);
        } else if (table == "engine") {
            SPEngineItem e;
            e.nameKey = f.Text();
            e.price = f.Int();
            for (float& value : e.values)
                value = f.Float();
            e.descriptionKey = f.Text();
            e.unlockLevel = f.Int();
            if ((good = f.Good()))
                AddItem(m_engines, name, e);
        } else if (table == "preset") {
            SPCarSetup s;
            for (std::string* slot : {&s.weapon1, &s.weapon2, &s.weapon3, &s.equipment1, &s.equipment2, &s.bumper,
                                      &s.engine, &s.armour, &s.superWeapon})
                *slot = f.Slot();
            s.superWeaponCount = f.Int();
            s.mine = f.Slot();
            if ((good = f.Good() && s.superWeaponCount >= 0 && s.superWeaponCount <= 3))
                m_setupPresets.push_back(s);
        }
        if (!good)
            std::fprintf(stderr, "Data\\shop.txt, line %d: not a shop item or preset; skipped: %s\n",
                         static_cast<int>(reader.GetLineCount()), line.c_str());
    }
}

void CPGameData::InitPlayer()
{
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
    if (Config::cam_speed != 0 && m_difficult) {
        m_coeff1 = m_coeff2 = m_coeff3 = m_coeff4 = 1.0f;
        return;
    }
    CPFile file("DATA\\coeff.dat", false);
    if (file.Load() < 0 || !file.GetData())
        return;
    CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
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
    std::vector<SPRecordEntry>& records = m_records[table - 1];
    if (records.size() < RECORD_ENTRIES) {
        records.push_back(entry);
        return true;
    }
    std::stable_sort(records.begin(), records.end(), IsBetter);
    const auto place = std::find_if(records.begin(), records.end(),
                                    [&](const SPRecordEntry& held) { return IsBetter(entry, held); });
    if (place == records.end())
        return false;
    records.insert(place, entry);
    records.erase(records.begin() + RECORD_ENTRIES);
    return true;
}

void CPGameData::SaveScore() const
{
    CPFileWriter writer("Data\\scores.dat", true);
    for (int32_t t = 0; t < static_cast<int32_t>(m_records.size()); ++t) {
        for (const SPRecordEntry& entry : m_records[t]) {
            writer.WriteInt(t);
            writer.WriteString(entry.name);
            writer.WriteInt(entry.minutes);
            writer.WriteInt(entry.seconds);
            writer.WriteInt(entry.hundredths);
        }
    }
    // A file that cannot be created is skipped: the tables stay in memory for a later save.
    writer.Save();
}
