#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "Core/IPMMObject.h"
#include "Core/PSmartPointer.h"

class CPGameObject;
class CPMaterial;
class CPRenderObject;

// Texture rectangle of one character, 0 to 1 across the font texture.
struct SPGlyph {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// One bitmap font: a grid of 16 by 10 cells on one texture, a width per character.
struct SPFont : public IPMMObject {
    static constexpr int kColumns = 16;
    static constexpr int kRows = 10;

    ~SPFont() override;
    int GetSize() const override { return static_cast<int>(sizeof(SPFont)); }
    std::string GetClassName() const override { return "SPFont"; }

    CPSmartPointer<CPMaterial> material;
    std::array<SPGlyph, 256> glyphs{};
    std::array<float, 256> advance{};
    float cellHeight = 0.0f;
    float margin = 2.0f;
    float extraWidth = 0.0f;
};

// Fills a font's glyphs, advances and cell height from the text of a ".fnt" metrics file (margin
// and extra width already set). False, leaving the font as it was, when the four header lines
// are missing, misspelled, out of order or give a texture size that is not positive.
bool ReadFontMetrics(const char* data, int size, SPFont& font);

// Every font of Data\Fonts\fonts.dat by name, read once at start-up; lays texts out as quads.
class CPFontManager {
public:
    CPFontManager();
    virtual ~CPFontManager();
    CPFontManager(const CPFontManager&) = delete;
    CPFontManager& operator=(const CPFontManager&) = delete;
    static CPFontManager* GetInstance() { return s_instance; }

    // Reads the font list and each font it names; fonts that cannot be read are skipped.
    void LoadFonts();
    // Lays text out in the named font at (x, y) into the object's mesh render object: "^" starts a
    // new line. Null, changing nothing, when the object's visual is not a mesh render object.
    // A font that is not loaded empties the quads and leaves the material as it was.
    CPSmartPointer<CPRenderObject> BuildText(const CPSmartPointer<CPGameObject>& object, float x, float y,
                                             const std::string& fontName, const std::string& text);
    // The same in a font at hand.
    CPSmartPointer<CPRenderObject> BuildText(const CPSmartPointer<CPGameObject>& object, float x, float y,
                                             const SPFont& font, const std::string& text);
    // Null when no font bears the name.
    SPFont* GetFont(const std::string& name) const;
    // Takes the font into the map, replacing one of the same name.
    void AddFont(const std::string& name, std::unique_ptr<SPFont> font);
    // The font the engine writes its own notices in: the sample font built into the program,
    // drawn with an effect of its own, so that no file of the game's folder replaces or breaks
    // it. Made on the first call; null without a material cache.
    const SPFont* GetBuiltInFont();

private:
    void LoadFontLine(const std::string& line);

    static CPFontManager* s_instance;
    std::unordered_map<std::string, CPSmartPointer<SPFont>> m_fonts;
    // The fonts themselves: the counted holders do not free what they hold.
    std::unordered_map<std::string, std::unique_ptr<SPFont>> m_owned;
    std::unique_ptr<SPFont> m_builtIn;
};
