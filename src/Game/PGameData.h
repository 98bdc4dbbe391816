#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/IPMMObject.h"
#include "Core/PSmartPointer.h"
#include "Interface/IPInterfaceStrings.h"
#include "Platform/Math.h"

// One best time of a records table; the smaller (minutes, seconds, hundredths) is the better.
struct SPRecordEntry {
    std::string name;
    int32_t minutes = 999;
    int32_t seconds = 0;
    int32_t hundredths = 0;
};

// A weighted name: readers draw 0..99 and take the entry whose [rangeStart, rangeEnd) holds it.
struct SPMissionEntry {
    std::string name;
    int32_t rangeStart = 0;
    int32_t rangeEnd = 0;
};

// One line of a mission file's checkpoint section.
struct SPCheckPoint {
    float value1 = 0.0f;
    int32_t value2 = 0;
    int32_t value3 = 0;
    int32_t value4 = 0;
    std::vector<SPMissionEntry> names1;
    int32_t value5 = 0;
    std::vector<SPMissionEntry> names2;
};

// One line of a mission file's sources section.
struct SPEnemyInfo {
    Vec3 position;
    bool active = false;
    float value = 0.0f;
    std::vector<SPMissionEntry> names;
};

struct SPRoundTimes {
    int32_t roundCount = 1;
    std::vector<float> times = std::vector<float>(20, 0.0f);
    int32_t currentRound = -1;
};

struct SPLevelResult {
    float bestTime = 0.0f; // 0: not completed
    int32_t medal = 4;     // 4: none
};

// The car's mounted items by name; an empty name is an empty slot.
struct SPCarSetup {
    std::string weapon1;
    std::string weapon2;
    std::string weapon3;
    std::string equipment1;
    std::string equipment2;
    std::string bumper;
    std::string engine;
    std::string armour;
    std::string superWeapon;
    int32_t superWeaponCount = 0;
    std::string mine;
};

// Shop item records. The unnamed numbers are only shown by the item-information script
// functions, in this order.
struct SPWeaponItem {
    std::string nameKey;
    int32_t price = 0;
    int32_t projectilesPerShot = 0;
    float value1 = 0.0f;
    int32_t value2 = 0;
    float damage = 0.0f;
    float value3 = 0.0f;
    int32_t roundsPerAmmo = 0;
    float fireRate = 0.0f; // shots per second
    float value4 = 0.0f;
    std::string descriptionKey;
    int32_t unlockLevel = 0;
};

struct SPMineItem {
    std::string nameKey;
    int32_t price = 0;
    int32_t value1 = 0;
    float value2 = 0.0f;
    float value3 = 0.0f;
    int32_t value4 = 0;
    float value5 = 0.0f;
    float value6 = 0.0f;
    float value7 = 0.0f;
    std::string descriptionKey;
    int32_t unlockLevel = 0;
};

struct SPSuperWeaponItem {
    std::string nameKey;
    int32_t price = 0;
    std::string descriptionKey;
    int32_t unlockLevel = 0;
};

// Bumpers, equipment and armour share one layout.
struct SPPartItem {
    std::string nameKey;
    int32_t price = 0;
    float value = 0.0f;
    std::string descriptionKey;
    int32_t unlockLevel = 0;
};

struct SPEngineItem {
    std::string nameKey;
    int32_t price = 0;
    float values[5] = {};
    std::string descriptionKey;
    int32_t unlockLevel = 0;
};

// A shop table: lookup by item name, and the items in their listing order.
template <class T>
struct SPItemTable {
    std::unordered_map<std::string, T> items = std::unordered_map<std::string, T>(100);
    std::vector<std::pair<std::string, T>> order;
};

struct SPBonusEntry {
    CPSmartPointer<IPMMObject> object;
    int32_t value = 0;
};

using SPSourcePoints = std::unordered_map<std::string, Vec3>;

// The store of everything that outlives a level. The script functions read and write its
// fields directly; the operations below are the ones that live in the store itself. While it
// lives, the screens' texts come from its strings.
class CPGameData : public IPInterfaceStrings {
public:
    static constexpr int RECORD_TABLES = 6;
    static constexpr int RECORD_ENTRIES = 7;
    static constexpr int LEVELS = 15;

    CPGameData();
    ~CPGameData() override;
    CPGameData(const CPGameData&) = delete;
    CPGameData& operator=(const CPGameData&) = delete;

    static CPGameData* GetInstance() { return s_instance; }

    // Resets the level results and kills, then reads "Data\strings.txt" (key~text a line).
    void LoadStrings();
    // The text of a key of m_strings; empty when there is none.
    std::string GetString(const std::string& key) const override;
    // Reads "Data\Levels\<fileName>" into the checkpoints and enemy sources; positions come
    // from the level's source points (null or an unknown name: the origin).
    void LoadMissionInfo(const std::string& fileName, const SPSourcePoints* sourcePoints);
    // Reads the shop catalogue "Data\shop.txt" into the seven item tables and the preset set-ups.
    // The game never writes it: the data folder brings it, and without one the shop is empty.
    void LoadShop();
    // Reads "DATA\player.dat" into the current set-up and commits it.
    void InitPlayer();
    void CommitCarSetup();
    // The shop price of a set-up; names the tables do not hold cost nothing.
    float GetSetupValue(const SPCarSetup& setup) const;
    // Sets the difficulty coefficients from cam_speed and the difficult flag, or "DATA\coeff.dat".
    void SetDifficult();
    // Resets the per-race data: round times, AI positions, players panel, bonuses.
    void ClearGameData();

    // Offers an entry to records table 1..6; true when it was entered.
    bool CheckPlayerRecords(int32_t table, const SPRecordEntry& entry);
    // Writes every records table to "Data\scores.dat", scrambled.
    void SaveScore() const;
    // Reads the records tables back from "Data\scores.dat", so a player's best times outlive the
    // run. A missing file keeps the placeholder tables; so does a damaged one, which is reported
    // on the error output.
    void LoadScore();

    // Replaces the time of the current round count, or appends it when there is none yet.
    void SetRoundTime(float time);
    void SetRoundCount(int32_t count) { m_roundTimes.roundCount = count; }

    int32_t m_transportCount = 0;
    std::list<SPBonusEntry> m_bonuses;
    std::vector<std::vector<SPRecordEntry>> m_records;
    SPItemTable<SPWeaponItem> m_weapons;
    SPItemTable<SPMineItem> m_mines;
    SPItemTable<SPSuperWeaponItem> m_superWeapons;
    SPItemTable<SPPartItem> m_bumpers;
    SPItemTable<SPPartItem> m_equipment;
    SPItemTable<SPPartItem> m_armour;
    SPItemTable<SPEngineItem> m_engines;
    SPCarSetup m_currentSetup;
    SPCarSetup m_committedSetup;
    float m_money = 0.0f;
    std::vector<SPCheckPoint> m_checkPoints;
    std::unordered_map<std::string, std::vector<SPEnemyInfo>> m_enemySources;
    std::unordered_map<std::string, std::string> m_strings;
    int32_t m_currentLevel = 1;
    std::vector<SPCarSetup> m_setupPresets;
    // Numbered by their line in coeff.dat; 1.0 (no change) until SetDifficult runs.
    float m_coeff1 = 1.0f;
    float m_coeff3 = 1.0f;
    float m_coeff2 = 1.0f;
    float m_coeff4 = 1.0f;
    int32_t m_kills = 0;
    bool m_difficult = false;
    int32_t m_saveSlot = -1;
    int32_t m_racesPassed = 1;
    SPRoundTimes m_roundTimes;
    std::string m_playerName;
    std::string m_profileName;
    std::unordered_map<std::string, Vec2> m_aiPositions;
    // The AI cars' round records by car model name, made on first use.
    std::unordered_map<std::string, SPRoundTimes> m_playersPanel;
    int32_t m_numberOfRounds = 0;
    int32_t m_playerType = 0;
    float m_roundTime = 0.0f;
    float m_raceClock = 0.0f;
    int32_t m_abilityLimit = 0;
    float m_mana = 0.0f;
    bool m_levelStarted = false;
    SPLevelResult m_levelResults[LEVELS];

private:
    static CPGameData* s_instance;
};
