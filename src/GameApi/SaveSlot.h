#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Game/PGameData.h"

// The local date and time stored in a save slot, field by field as written.
struct SPSaveTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

// What can still be read from a slot file that SPSaveSlot::Read refuses: the profile name and the
// save time, each only when all of its bytes are there.
struct SPSlotPeek {
    std::optional<std::string> profileName;
    std::optional<SPSaveTime> time;
};

// What the garage holds between races: the money and the chosen set-up.
struct SPGarage {
    float money = 0.0f;
    SPCarSetup setup;
};

// One save-slot file: a profile's names, when it was saved, its career progress and its garage.
// The file's layout has no place for the garage, so it rides in the player-name field behind a
// zero byte: a reader that takes the name up to its first zero byte sees the name alone, and the
// file keeps its layout.
struct SPSaveSlot {
    static constexpr int kSlotCount = 6;
    // The fixed part of the file: two lengths, the time, races passed and the level results.
    static constexpr size_t kFixedSize = 148;

    std::string profileName;
    std::string playerName;
    SPSaveTime time;
    int32_t racesPassed = 1;
    SPLevelResult levels[CPGameData::LEVELS];
    // Absent in a slot written without one; a garage that does not read whole is left out and
    // marked damaged, while the rest of the slot still loads.
    std::optional<SPGarage> garage;
    bool garageDamaged = false;
    // What Read found that the game cannot use and replaced by its default, one reason each (a
    // count of races passed below 1, a medal outside 0 to 4); empty for a sound slot.
    std::vector<std::string> repairs;

    // The whole file image, little-endian.
    std::vector<uint8_t> Write() const;
    // Nothing when a length or the fixed part runs past the end of the bytes. A stored name ends
    // at its first zero byte, if it holds one; the garage is read from behind the player name's.
    // Fields the menus cannot use are replaced by their defaults, each noted in repairs.
    static std::optional<SPSaveSlot> Read(const uint8_t* data, size_t size);
    // The fields a damaged file still holds, read as Read reads them.
    static SPSlotPeek Peek(const uint8_t* data, size_t size);

    // "DATA\Saves\save<slot>.sav"; slot must be 0..5.
    static std::string SlotPath(int slot);
    // The folder of the slot files, as game paths name it.
    static constexpr const char* kFolder = "DATA\\Saves\\";
};

// The local date and time now.
SPSaveTime GetLocalSaveTime();

// Compared by year, month, day, hour, minute and second; day of week and milliseconds do not count.
bool IsEarlierSave(const SPSaveTime& a, const SPSaveTime& b);
