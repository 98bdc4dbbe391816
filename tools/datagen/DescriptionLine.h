/*
 * Reads one line of a sample-data description word by word, and turns every failure into a
 * ParseError whose message begins with that line's number. Callers take the words in order through
 * Word, Number, Int, FileName and Colour, and use Done to test whether any words are left. The
 * m_next cursor only moves forward, so a word that has been read is never offered again.
 */
#pragma once
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// One line of a sample-data description, read word by word, and the error that names the line.
namespace DataGen {

struct ParseError {
    std::string message;
};

class Line {
public:
    Line(int number, std::vector<std::string> words) : m_number(number), m_words(std::move(words)) {}

    [[noreturn]] void Fail(const std::string& message) const
    {
        throw ParseError{"line " + std::to_string(m_number) + ": " + message};
    }
    bool Done() const { return m_next >= m_words.size(); }
    std::string Word(const std::string& what)
    {
        if (Done())
            Fail("missing " + what);
        return m_words[m_next++];
    }
    // strtod must consume the whole word and give a finite value, so '3x', 'nan' and 'inf' all
    // fail. The range check includes both ends.
    double Number(const std::string& what, double low, double high)
    {
        const std::string text = Word(what);
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (end != text.c_str() + text.size() || !std::isfinite(value))
            Fail(what + " is not a number: '" + text + "'");
        if (value < low || value > high)
            Fail(what + " must be from " + Short(low) + " to " + Short(high) + ": '" + text + "'");
        return value;
    }
    // The range is checked before wholeness: with a range of 0 to 3, '2.5' fails as not whole and
    // '7' fails the range. The cast is exact because the value is whole and lies between two ints.
    int Int(const std::string& what, int low, int high)
    {
        const double value = Number(what, low, high);
        if (value != std::floor(value))
            Fail(what + " must be a whole number");
        return static_cast<int>(value);
    }
    // A file name as the game's folders hold it: lower-case letters, digits and "_", then one of
    // the extensions given.
    std::string FileName(const std::string& what, const std::vector<std::string>& extensions)
    {
        const std::string name = Word(what);
        const size_t dot = name.find('.');
        // Only the part before the first dot is checked, and it must be non-empty. Everything
        // after that dot must equal one extension exactly, so 'a.b.tga' fails and so does
        // 'Wall.tga'.
        bool plain = dot != std::string::npos && dot > 0;
        for (size_t i = 0; plain && i < dot; ++i)
            plain = std::islower(static_cast<unsigned char>(name[i])) || std::isdigit(static_cast<unsigned char>(name[i])) ||
                    name[i] == '_';
        const std::string ext = plain ? name.substr(dot + 1) : std::string();
        bool known = false;
        for (const std::string& e : extensions)
            known = known || ext == e;
        if (!known)
            Fail(what + " must be a plain lower-case name ending in ." + Join(extensions) + ": '" + name + "'");
        return name;
    }
    uint32_t Colour()
    {
        const int r = Int("red", 0, 255), g = Int("green", 0, 255), b = Int("blue", 0, 255);
        // An optional fourth number is the alpha.
        int a = 255;
        // The alpha is read only when the next word starts with a digit, so a key word that
        // follows is left for the caller. A word such as '-1' is not taken as the alpha.
        if (!Done() && std::isdigit(static_cast<unsigned char>(m_words[m_next][0])))
            a = Int("alpha", 0, 255);
        // Packs the colour as alpha, red, green, blue from the high byte down: red 255, green 128,
        // blue 0 with no alpha gives 0xFFFF8000.
        return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
               static_cast<uint32_t>(b);
    }

private:
    // Uses default stream formatting, so the bounds print as 0 and 255 rather than with trailing
    // zeros.
    static std::string Short(double v)
    {
        std::ostringstream out;
        out << v;
        return out.str();
    }
    // {"tga", "png"} gives "tga or .png", which follows the leading dot already in the message.
    static std::string Join(const std::vector<std::string>& list)
    {
        std::string out;
        for (const std::string& s : list)
            out += (out.empty() ? "" : " or .") + s;
        return out;
    }

    int m_number;
    std::vector<std::string> m_words;
    size_t m_next = 0;
};

}  // namespace DataGen
