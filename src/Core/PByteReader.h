#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Little-endian reads over a block of bytes that refuse, rather than pass, its end: a read that
// does not fit returns false and leaves the position where it was. The file readers build their
// error messages on top of it.
class CPByteReader {
public:
    CPByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}

    size_t Position() const { return m_position; }
    size_t Size() const { return m_size; }
    size_t Left() const { return m_size - m_position; }

    bool Bytes(void* out, size_t n)
    {
        if (n > Left())
            return false;
        if (n > 0)
            std::memcpy(out, m_data + m_position, n);
        m_position += n;
        return true;
    }
    bool Skip(size_t n)
    {
        if (n > Left())
            return false;
        m_position += n;
        return true;
    }
    bool U16(uint16_t& value)
    {
        uint8_t b[2];
        if (!Bytes(b, sizeof b))
            return false;
        value = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(uint32_t& value)
    {
        uint8_t b[4];
        if (!Bytes(b, sizeof b))
            return false;
        value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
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
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    // n bytes as they stand.
    bool Text(size_t n, std::string& out)
    {
        if (n > Left())
            return false;
        out.assign(reinterpret_cast<const char*>(m_data + m_position), n);
        m_position += n;
        return true;
    }
    // n bytes that hold a text ending at its first NUL, as every stored string does.
    bool CText(size_t n, std::string& out)
    {
        if (!Text(n, out))
            return false;
        out.resize(std::min(out.find('\0'), out.size()));
        return true;
    }
    // A 32-bit length, then that many bytes of text ending at its first NUL. A length that does
    // not fit (a negative one included) fails after the length was read.
    bool String(std::string& out)
    {
        uint32_t length = 0;
        return U32(length) && CText(length, out);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};
