#include "GameApi/SaveSlot.h"

#include "Core/PByteReader.h"
#include "Platform/System.h"

#include <cstring>
#include <tuple>

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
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
    PutU32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

bool ReadTime(CPByteReader& reader, SPSaveTime& time)
{
    bool ok = true;
    for (uint16_t* field : {&time.year, &time.month, &time.dayOfWeek, &time.day, &time.hour, &time.minute,
                            &time.second, &time.milliseconds})
        ok = ok && reader.U16(*field);
    return ok;
}

} // namespace

std::vector<uint8_t> SPSaveSlot::Write() const
{
    std::vector<uint8_t> out;
    out.reserve(kFixedSize + profileName.size() + playerName.size());
    PutString(out, profileName);
    PutString(out, playerName);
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
    bool ok = reader.String(slot.profileName) && reader.String(slot.playerName) && ReadTime(reader, slot.time);
    ok = ok && reader.I32(slot.racesPassed);
    for (SPLevelResult& level : slot.levels)
        ok = ok && reader.Float(level.bestTime) && reader.I32(level.medal);
    if (!ok)
        return std::nullopt;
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
    if (reader.String(playerName) && ReadTime(reader, time))
        peek.time = time;
    return peek;
}

std::string SPSaveSlot::SlotPath(int slot) { return std::string(kFolder) + "save" + std::to_string(slot) + ".sav"; }

SPSaveTime GetLocalSaveTime()
{
    const Platform::LocalTime local = Platform::GetLocalTime();
    SPSaveTime time;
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
    return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) <
           std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
}
