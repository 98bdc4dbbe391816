/*
 * Turns one save slot into a little-endian byte image and parses it back. Write lays out the
 * profile name, the player field, the save time, races passed and each level's best time and
 * medal. Read walks the same order through CPByteReader and returns nothing if any field runs
 * short. Only after a full read does it split the garage out of the player field and repair career
 * values the menus cannot use. Peek reads just the leading name and time from images that Read
 * refuses.
 */
#include "GameApi/SaveSlot.h"

#include "Core/PByteReader.h"
#include "Platform/System.h"

#include <cmath>
#include <cstring>
#include <tuple>

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    // Writes the least significant byte first, so 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutString(std::vector<uint8_t>& out, const std::string& text)
{
    // Each string is a 32-bit length followed by its raw bytes, with no terminator.
    PutU32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// The garage's fields behind the player name's zero byte: a tag, the money, then the set-up's
// fields in their order, strings as a length and their bytes.
constexpr char kGarageTag[] = "garage";

// WriteGarage and ReadGarage share this one list, so both walk the nine name fields in the same
// order. Reordering it changes the stored format.
std::vector<std::string*> SetupNames(SPCarSetup& s)
{
    return {&s.weapon1, &s.weapon2, &s.weapon3, &s.equipment1, &s.equipment2, &s.bumper, &s.engine, &s.armour,
            &s.superWeapon};
}

std::vector<uint8_t> WriteGarage(const SPGarage& garage)
{
    // The image starts with the tag's characters without its terminating zero, and ReadGarage
    // compares exactly those bytes.
    std::vector<uint8_t> out(kGarageTag, kGarageTag + sizeof kGarageTag - 1);
    uint32_t bits = 0;
    // The money's float bit pattern is stored as a u32, so the value comes back exactly.
    std::memcpy(&bits, &garage.money, sizeof(bits));
    PutU32(out, bits);
    // The set-up is copied because SetupNames needs non-const pointers.
    SPCarSetup setup = garage.setup;
    for (const std::string* name : SetupNames(setup))
        PutString(out, *name);
    PutU32(out, static_cast<uint32_t>(setup.superWeaponCount));
    PutString(out, setup.mine);
    return out;
}

// Nothing unless the bytes are one whole garage: the tag, a finite money, charges of 0 to 3.
std::optional<SPGarage> ReadGarage(const std::string& bytes)
{
    CPByteReader reader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::string tag;
    SPGarage garage;
    // The reads short-circuit at the first failure and leave later fields at their defaults; the
    // final ok check then rejects the whole garage.
    bool ok = reader.Text(sizeof kGarageTag - 1, tag) && tag == kGarageTag && reader.Float(garage.money);
    for (std::string* name : SetupNames(garage.setup))
        ok = ok && reader.String(*name);
    ok = ok && reader.I32(garage.setup.superWeaponCount) && reader.String(garage.setup.mine);
    // Trailing bytes after the mine name also reject the garage, as do infinite or NaN money and a
    // charge count outside 0 to 3.
    if (!ok || reader.Left() != 0 || !std::isfinite(garage.money) || garage.setup.superWeaponCount < 0 ||
        garage.setup.superWeaponCount > 3)
        return std::nullopt;
    return garage;
}

// The player-name field: the name up to any zero byte, then the garage behind one.
std::string PlayerField(const SPSaveSlot& slot)
{
    // Cuts the name at any embedded zero byte, so that on reading none of the name can be taken
    // for the start of a garage.
    std::string field = slot.playerName.substr(0, slot.playerName.find('\0'));
    if (slot.garage) {
        const std::vector<uint8_t> garage = WriteGarage(*slot.garage);
        field += '\0';
        field.append(garage.begin(), garage.end());
    }
    return field;
}

// Splits a stored player-name field into the name and what stands behind its first zero byte.
void ReadPlayerField(const std::string& field, SPSaveSlot& slot)
{
    const size_t end = field.find('\0');
    slot.playerName = field.substr(0, end);
    // A field without a zero byte has no garage and is not damaged.
    if (end == std::string::npos)
        return;
    // Any remainder that is not one whole garage leaves garage empty and sets garageDamaged, while
    // the name is still kept.
    slot.garage = ReadGarage(field.substr(end + 1));
    slot.garageDamaged = !slot.garage;
}

// The campaign counts races passed from 1: fewer would send the menus to a race before the first.
// A medal outside 0 (gold) to 4 (none) has no prize and no name, so the level's result goes back
// to "not completed"; its time means nothing without it.
void RepairCareer(SPSaveSlot& slot)
{
    if (slot.racesPassed < 1) {
        // For example, a stored 0 becomes 1 with the note "races passed 0 is below 1; taken as 1".
        slot.repairs.push_back("races passed " + std::to_string(slot.racesPassed) + " is below 1; taken as 1");
        slot.racesPassed = 1;
    }
    for (int level = 0; level < CPGameData::LEVELS; ++level) {
        SPLevelResult& result = slot.levels[level];
        if (result.medal < 0 || result.medal > 4) {
            slot.repairs.push_back("level " + std::to_string(level + 1) + " has the medal " +
                                   std::to_string(result.medal) + ", not one of 0 to 4; its result is dropped");
            // Resets the whole result, so the best time goes back to its default together with the
            // medal.
            result = SPLevelResult();
        }
    }
}

bool ReadTime(CPByteReader& reader, SPSaveTime& time)
{
    bool ok = true;
    // The fields are read in the same order Write puts them.
    for (uint16_t* field : {&time.year, &time.month, &time.dayOfWeek, &time.day, &time.hour, &time.minute,
                            &time.second, &time.milliseconds})
        ok = ok && reader.U16(*field);
    return ok;
}

} // namespace

std::vector<uint8_t> SPSaveSlot::Write() const
{
    std::vector<uint8_t> out;
    // Reserves room for the fixed part and both names; a garage can still grow the vector beyond
    // that.
    out.reserve(kFixedSize + profileName.size() + playerName.size());
    PutString(out, profileName);
    // The player field's length prefix also counts the zero byte and the garage bytes behind it.
    PutString(out, PlayerField(*this));
    for (uint16_t field : {time.year, time.month, time.dayOfWeek, time.day, time.hour, time.minute, time.second,
                           time.milliseconds})
        PutU16(out, field);
    PutU32(out, static_cast<uint32_t>(racesPassed));
    for (const SPLevelResult& level : levels) {
        uint32_t bits = 0;
        std::memcpy(&bits, &level.bestTime, sizeof(bits));
        PutU32(out, bits);
        PutU32(out, static_cast<uint32_t>(level.medal));
    }
    return out;
}

std::optional<SPSaveSlot> SPSaveSlot::Read(const uint8_t* data, size_t size)
{
    if (!data)
        return std::nullopt;
    CPByteReader reader(data, size);
    SPSaveSlot slot;
    uint32_t playerLength = 0;
    std::string playerField;
    // The player field is kept whole, garage and all, and is split only after every fixed field
    // has read.
    bool ok = reader.String(slot.profileName) && reader.U32(playerLength) && reader.Text(playerLength, playerField) &&
              ReadTime(reader, slot.time);
    ok = ok && reader.I32(slot.racesPassed);
    for (SPLevelResult& level : slot.levels)
        ok = ok && reader.Float(level.bestTime) && reader.I32(level.medal);
    // Any short field discards the whole slot, so garage parsing and repairs only ever see a
    // complete image.
    if (!ok)
        return std::nullopt;
    ReadPlayerField(playerField, slot);
    RepairCareer(slot);
    return slot;
}

SPSlotPeek SPSaveSlot::Peek(const uint8_t* data, size_t size)
{
    SPSlotPeek peek;
    if (!data)
        return peek;
    CPByteReader reader(data, size);
    std::string profileName;
    std::string playerName;
    if (!reader.String(profileName))
        return peek;
    peek.profileName = profileName;
    SPSaveTime time;
    // The time is read only when the player field before it reads in full, because its position
    // depends on that field's length.
    if (reader.String(playerName) && ReadTime(reader, time))
        peek.time = time;
    return peek;
}

// For example, slot 2 gives "DATA\Saves\save2.sav".
std::string SPSaveSlot::SlotPath(int slot) { return std::string(kFolder) + "save" + std::to_string(slot) + ".sav"; }

SPSaveTime GetLocalSaveTime()
{
    const Platform::LocalTime local = Platform::GetLocalTime();
    SPSaveTime time;
    // Each platform time field is narrowed to the 16 bits that the slot stores.
    time.year = static_cast<uint16_t>(local.year);
    time.month = static_cast<uint16_t>(local.month);
    time.dayOfWeek = static_cast<uint16_t>(local.dayOfWeek);
    time.day = static_cast<uint16_t>(local.day);
    time.hour = static_cast<uint16_t>(local.hour);
    time.minute = static_cast<uint16_t>(local.minute);
    time.second = static_cast<uint16_t>(local.second);
    time.milliseconds = static_cast<uint16_t>(local.milliseconds);
    return time;
}

bool IsEarlierSave(const SPSaveTime& a, const SPSaveTime& b)
{
    // Compared as ordered tuples, so the year decides first and the second decides last.
    return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) <
           std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
}
