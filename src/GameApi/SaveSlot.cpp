#include "GameApi/SaveSlot.h"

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

// Reads little-endian fields and refuses, rather than passes, the end of the bytes.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool U32(uint32_t& value)
    {
        if (m_size - m_pos < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(m_data[m_pos + i]) << (8 * i);
        m_pos += 4;
        return true;
    }

    bool U16(uint16_t& value)
    {
        if (m_size - m_pos < 2)
            return false;
        value = static_cast<uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return true;
    }

    bool I32(int32_t& value)
    {
        uint32_t bits = 0;
        if (!U32(bits))
            return false;
        value = static_cast<int32_t>(bits);
        return true;
    }

    bool Float(float& value)
    {
        uint32_t bits = 0;
        if (!U32(bits))
            return false;
        std::memcpy(&value, &bits, sizeof(value));
        return true;
    }

    bool String(std::string& text)
    {
        uint32_t length = 0;
        if (!U32(length) || length > m_size - m_pos)
            return false;
        const char* begin = reinterpret_cast<const char*>(m_data + m_pos);
        text.assign(begin, strnlen(begin, length));
        m_pos += length;
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

bool ReadTime(ByteReader& reader, SPSaveTime& time)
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
    ByteReader reader(data, size);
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
    ByteReader reader(data, size);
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
