/*
 * Reads the font list, each font's ".fnt" metrics and a material per font, then lays strings out
 * as textured quads in a game object's mesh render object. CPFontManager keeps two maps under the
 * same names: one of counted pointers used for lookup and one of unique_ptrs that owns the fonts,
 * and AddFont fills both. The built-in font is made on the first GetBuiltInFont call from data
 * built into the program, and needs the material and effect managers to exist by then. BuildText
 * by name finds only fonts that LoadFonts or AddFont put in the map beforehand.
 */
#include "Interface/PFontManager.h"

#include "Core/PFile.h"
#include "Core/PGameObject.h"
#include "Core/PLog.h"
#include "Core/Saturate.h"
#include "Core/PTextReader.h"
#include "Interface/BuiltInFontData.h"
#include "Interface/TextFields.h"
#include "Platform/Image.h"
#include "Render/PEffect.h"
#include "Render/PMaterialManager.h"
#include "Render/PRenderObject.h"

using namespace InterfaceText;

// Set by the constructor; the destructor clears it only while it still points at the object being
// destroyed.
CPFontManager* CPFontManager::s_instance = nullptr;

namespace {

// At most 160 character lines are read, one per grid cell; any further lines of a metrics file are
// ignored.
constexpr int kCharacterLines = SPFont::kColumns * SPFont::kRows;
// Sixteen-bit indices reach 65536 vertices: four per character.
constexpr size_t kMaxGlyphQuads = 65536 / 4;
// The material layer text is drawn at, over the screens' panels.
constexpr int kTextLayer = 201;

// Each call consumes exactly one line, so ReadFontMetrics must ask for the header keys in the
// file's order. On end of text, a wrong key or a non-integer second field it returns false and
// leaves value untouched.
bool ReadHeaderValue(CPTextReader& reader, const char* key, int& value)
{
    std::string line;
    if (!reader.ReadLine(line))
        return false;
    std::vector<std::string> fields = SplitTokens(line, "\t", false);
    if (Field(fields, 0) != key || !IsInteger(Field(fields, 1)))
        return false;
    value = ToInt(Field(fields, 1));
    return true;
}

// The word "space" stands for code 32. Any other field gives its first byte, so "ab" maps to 'a',
// and an empty field maps to code 0.
unsigned char CharacterCode(const std::string& field)
{
    if (field == "space")
        return 32;
    return field.empty() ? 0 : static_cast<unsigned char>(field[0]);
}

// True only when Load reports success (zero or more) and a data pointer exists.
bool ReadWholeFile(CPFile& file)
{
    return file.Load() >= 0 && file.GetData() != nullptr;
}

// The built-in font's effect: the screens' way of drawing text (its picture modulated by the
// vertex colour, blended by its alpha, over everything, texels as they are), held by the program.
const char* const kBuiltInFontEffect = "built-in font";
const char* const kBuiltInFontStageZero = R"(        Texture[0] = <tex0>;
        MinFilter[0] = Point;
        MagFilter[0] = Point;
        MipFilter[0] = None;
        AddressU[0] = Clamp;
        AddressV[0] = Clamp;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
)";

// Views the embedded bytes as characters for CPTextReader.
const char* Chars(const SPEmbeddedFile& file) { return reinterpret_cast<const char*>(file.data); }

// The mesh visual of the object that holds a text; null for an object without one.
CPRenderObject* TextVisual(const CPSmartPointer<CPGameObject>& object)
{
    // The dynamic_cast yields null when the mesh visual is not a CPRenderObject, so callers need
    // only this one check.
    if (!object.IsValid() || object->GetVisualType() != CPGameObject::kVisualMesh)
        return nullptr;
    return dynamic_cast<CPRenderObject*>(object->GetVisual().Get());
}

} // namespace

// Drops the font's hold on its material explicitly.
SPFont::~SPFont()
{
    material = nullptr;
}

bool ReadFontMetrics(const char* data, int size, SPFont& font)
{
    CPTextReader reader(data, size);
    int width = 0;
    int height = 0;
    int cellWidth = 0;
    int cellHeight = 0;
    if (!ReadHeaderValue(reader, "width", width) || !ReadHeaderValue(reader, "height", height) ||
        !ReadHeaderValue(reader, "x", cellWidth) || !ReadHeaderValue(reader, "y", cellHeight))
        return false;
    // A texture size of 0 would put infinities into every glyph rectangle.
    if (width <= 0 || height <= 0)
        return false;

    // Reset only after the header passed: characters the file does not list end up with an empty
    // rectangle and zero advance.
    font.glyphs.fill(SPGlyph{});
    font.advance.fill(0.0f);
    font.cellHeight = static_cast<float>(cellHeight);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    std::string line;
    for (int k = 0; k < kCharacterLines && reader.ReadLine(line); ++k) {
        std::vector<std::string> fields = SplitTokens(line, "\t", false);
        const unsigned char code = CharacterCode(Field(fields, 0));
        const float charWidth = ToFloat(Field(fields, 1));
        // The quad is wider than the character by the margin and extra width, which is why both
        // must be set before this runs.
        const float quadWidth = charWidth + font.extraWidth + font.margin;
        SPGlyph& glyph = font.glyphs[code];
        // In floats: a huge cell size times the glyph's column would overflow an integer.
        glyph.left = static_cast<float>(k % SPFont::kColumns) * static_cast<float>(cellWidth) / w;
        glyph.top = static_cast<float>(k / SPFont::kColumns) * static_cast<float>(cellHeight) / h;
        // The width is scaled by the texture width plus the margin, not by the texture width
        // alone.
        glyph.right = glyph.left + quadWidth / (w + font.margin);
        glyph.bottom = glyph.top + static_cast<float>(cellHeight) / h;
        font.advance[code] = quadWidth;
    }
    return true;
}

// Registers itself as the instance; a second manager replaces the first.
CPFontManager::CPFontManager()
{
    m_fonts.reserve(100);
    s_instance = this;
}

// The counted holders are released before the owning map deletes the fonts.
CPFontManager::~CPFontManager()
{
    m_fonts.clear();
    m_owned.clear();
    if (s_instance == this)
        s_instance = nullptr;
}

// Without a readable list no fonts are loaded; each line of the list goes to LoadFontLine in
// order.
void CPFontManager::LoadFonts()
{
    CPFile list("Data\\Fonts\\fonts.dat", false);
    if (!ReadWholeFile(list))
        return;
    CPTextReader reader(reinterpret_cast<const char*>(list.GetData()), static_cast<int>(list.GetSize()));
    std::string line;
    while (reader.ReadLine(line))
        LoadFontLine(line);
}

// Fields are name, margin, layer offset and extra width. Example: "sans\t3\t1\t2" gives margin 3,
// material layer 202, extra width 2 and texture "sans.tga".
void CPFontManager::LoadFontLine(const std::string& line)
{
    std::vector<std::string> fields = SplitTokens(line, "\t", true);
    const std::string& name = Field(fields, 0);
    if (name.empty())
        return;
    auto font = std::make_unique<SPFont>();
    // Margin and extra width are set before the metrics are read, because ReadFontMetrics folds
    // them into every glyph.
    font->margin = fields.size() > 1 ? ToFloat(fields[1]) : 2.0f;
    const int layerOffset = ToInt(Field(fields, 2));
    font->extraWidth = static_cast<float>(ToInt(Field(fields, 3)));

    CPFile metrics("Data\\Fonts\\" + name + ".fnt", false);
    if (!ReadWholeFile(metrics)) {
        DebugOutput(CPLog::Instance(), 0, "font %s: no metrics file, skipped\n", name.c_str());
        return;
    }
    if (!ReadFontMetrics(reinterpret_cast<const char*>(metrics.GetData()), static_cast<int>(metrics.GetSize()),
                         *font)) {
        DebugOutput(CPLog::Instance(), 0, "font %s: bad metrics header, skipped\n", name.c_str());
        return;
    }
    // Without a material manager the font is still added, but it has no material.
    if (CPMaterialManager* materials = GetMaterialManager())
        font->material = materials->GetMaterial(SaturatingAdd(kTextLayer, layerOffset), "interface.fx", {name + ".tga"});
    AddFont(name, std::move(font));
}

// The lookup map is pointed at the new font before the owner replaces the old one, so the lookup
// map no longer refers to the old font when it is deleted.
void CPFontManager::AddFont(const std::string& name, std::unique_ptr<SPFont> font)
{
    m_fonts[name] = font.get();
    m_owned[name] = std::move(font);
}

// Only a success is cached. A failure (no manager, bad metrics or a picture that does not decode)
// leaves m_builtIn empty, so each later call tries again.
const SPFont* CPFontManager::GetBuiltInFont()
{
    if (m_builtIn)
        return m_builtIn.get();
    CPMaterialManager* materials = GetMaterialManager();
    CPEffectManager* effects = CPEffectManager::GetInstance();
    Platform::Image picture;
    auto font = std::make_unique<SPFont>();
    // The list's first line is the sample font's: its margin goes with its metrics.
    CPTextReader list(Chars(kBuiltInFontList), static_cast<int>(kBuiltInFontList.size));
    std::string line;
    // An empty list leaves the margin at its default of 2.
    if (list.ReadLine(line))
        font->margin = ToFloat(Field(SplitTokens(line, "\t", true), 1));
    if (!materials || !effects ||
        !ReadFontMetrics(Chars(kBuiltInFontMetrics), static_cast<int>(kBuiltInFontMetrics.size), *font) ||
        Platform::DecodeImage(kBuiltInFontPicture.data, kBuiltInFontPicture.size, &picture) < 0)
        return nullptr;
    std::vector<Platform::Image> pictures;
    pictures.push_back(std::move(picture));
    // The picture travels with the effect, so the material is then asked for by the effect's name
    // with no texture names.
    effects->AddBuiltInEffect(kBuiltInFontEffect, CPEffectManager::OverlayEffectText(kBuiltInFontStageZero),
                              std::move(pictures));
    font->material = materials->GetMaterial(kTextLayer, kBuiltInFontEffect, {});
    m_builtIn = std::move(font);
    return m_builtIn.get();
}

SPFont* CPFontManager::GetFont(const std::string& name) const
{
    auto found = m_fonts.find(name);
    return found == m_fonts.end() ? nullptr : found->second.Get();
}

// An unknown font name clears the quads but returns the render object, keeping its previous
// material.
CPSmartPointer<CPRenderObject> CPFontManager::BuildText(const CPSmartPointer<CPGameObject>& object, float x,
                                                        float y, const std::string& fontName,
                                                        const std::string& text)
{
    CPRenderObject* render = TextVisual(object);
    if (!render)
        return nullptr;
    const SPFont* font = GetFont(fontName);
    if (!font) {
        render->SetGeometry({}, {});
        return render;
    }
    return BuildText(object, x, y, *font, text);
}

// Worked example: pen at x 10, character width 10, margin 2, extra 2 gives a quad 14 wide (10 to
// 24), and the pen moves 14 - 2 - 1 = 11, so neighbouring quads overlap.
CPSmartPointer<CPRenderObject> CPFontManager::BuildText(const CPSmartPointer<CPGameObject>& object, float x, float y,
                                                        const SPFont& font, const std::string& text)
{
    CPRenderObject* render = TextVisual(object);
    if (!render)
        return nullptr;
    render->SetMaterial(font.material);

    std::vector<SPVertex> vertices;
    std::vector<uint16_t> indices;
    const float h = font.cellHeight;
    float penX = x;
    float penY = y;
    uint16_t base = 0;
    for (char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        // A line break adds no quad and does not count toward the quad limit.
        if (c == '^') {
            penY += h;
            penX = x;
            continue;
        }
        // At 16384 quads the rest of the text is dropped; the last base, 65532, plus 3 still fits
        // in sixteen bits.
        if (vertices.size() / 4 >= kMaxGlyphQuads)
            break;
        const float a = font.advance[c];
        const SPGlyph& g = font.glyphs[c];
        const float corners[4][4] = {{penX, penY, g.left, g.top},
                                     {penX + a, penY, g.right, g.top},
                                     {penX + a, penY + h, g.right, g.bottom},
                                     {penX, penY + h, g.left, g.bottom}};
        for (const auto& corner : corners) {
            SPVertex vertex{};
            vertex.x = corner[0];
            vertex.y = corner[1];
            // The normal faces the viewer and the vertex colour is opaque white.
            vertex.nz = -1.0f;
            vertex.diffuse = 0xffffffff;
            vertex.u = corner[2];
            vertex.v = corner[3];
            vertices.push_back(vertex);
        }
        // Two triangles per quad, 0-1-2 and 0-2-3, offset by this quad's first vertex.
        for (uint16_t index : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<uint16_t>(base + index));
        base = static_cast<uint16_t>(base + 4);
        penX += a - font.margin - font.extraWidth * 0.5f;
    }
    // The geometry is replaced wholesale, so an empty text leaves no quads.
    render->SetGeometry(std::move(vertices), std::move(indices));
    return render;
}
