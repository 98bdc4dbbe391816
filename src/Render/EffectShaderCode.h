#pragma once
#include <set>
#include <string>
#include <vector>

#include "Render/EffectReader.h"

// The shader code an effect hands the compiler: written with a map back to the lines it came from,
// and rewritten where the effect compiler read forms glslang does not.
namespace EffectFormat {

using Token = SPEffectToken;

// Writes the shader code for the compiler, one origin per line so errors map back.
class HlslWriter {
public:
    HlslWriter(std::string& text, std::vector<SPEffectDesc::Origin>& lines) : m_text(text), m_lines(lines) {}

    void Write(const Token& t)
    {
        At(t.file, t.line);
        if (t.spaceBefore && !m_lineEmpty)
            m_text += ' ';
        if (t.kind == Token::String) {
            m_text += '"' + t.text + '"';
        } else if (t.kind == Token::Ident && IsOneVector(t.text)) {
            // A one-component vector is its scalar to the compiler, which cannot add a float1 into
            // one component ("v.y += float1(h)").
            m_text += t.text.substr(0, t.text.size() - 1);
        } else {
            m_text += t.text;
        }
        m_lineEmpty = false;
    }
    static bool IsOneVector(const std::string& word)
    {
        return word == "float1" || word == "half1" || word == "double1" || word == "int1" || word == "uint1" ||
               word == "bool1" || word == "dword1";
    }
    void Write(const std::string& text, uint16_t file, int line)
    {
        At(file, line);
        if (!m_lineEmpty)
            m_text += ' ';
        m_text += text;
        m_lineEmpty = false;
    }
    void Finish()
    {
        if (!m_lineEmpty)
            m_text += '\n';
    }
    // Ends the line, so what follows (a function) has lines of its own.
    void Break()
    {
        if (m_lineEmpty)
            return;
        m_text += '\n';
        m_lines.push_back(m_lines.back());
        m_lineEmpty = true;
    }
    // The number of the line written next (1-based).
    int NextLine() const { return m_lines.empty() ? 1 : static_cast<int>(m_lines.size()) + (m_lineEmpty ? 0 : 1); }
    int LastLine() const { return static_cast<int>(m_lines.size()); }

private:
    void At(uint16_t file, int line)
    {
        if (m_lines.empty() || (!m_lineEmpty && (m_lines.back().file != file || m_lines.back().line != line))) {
            if (!m_lines.empty())
                m_text += '\n';
            m_lines.push_back({file, line});
            m_lineEmpty = true;
        } else if (m_lineEmpty) {
            m_lines.back() = {file, line};
        }
    }

    std::string& m_text;
    std::vector<SPEffectDesc::Origin>& m_lines;
    bool m_lineEmpty = true;
};

// Two forms the effect compiler read and glslang's HLSL front end does not, rewritten into calls
// of small functions written before the code that uses them:
// - "(float[4])v", a vector cast to an array: "dm_cast_float_4(v)";
// - "float4(a, b) = f(x);", a constructor assigned to: "dm_split_float4(f(x), a, b);", with one
//   overload per way the vector's components can fall to the targets.
class ShaderRewriter {
public:
    // Helpers the rewritten code needs that were not written before, as HLSL text.
    std::vector<std::string> helpers;

    std::vector<Token> Rewrite(const std::vector<Token>& in);

private:
    void Need(const std::string& name, const std::string& text);
    std::vector<Token> Casts(const std::vector<Token>& in);
    void NeedSplits(const std::string& scalar, int n, int parts);
    std::vector<Token> Splits(const std::vector<Token>& in);

    std::set<std::string> m_written;
};

} // namespace EffectFormat
