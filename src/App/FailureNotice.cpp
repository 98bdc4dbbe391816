#include "App/FailureNotice.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Core/PGameObject.h"
#include "Core/PLog.h"
#include "Interface/PFontManager.h"
#include "Interface/PInterface.h"
#include "Render/PEffect.h"
#include "Render/PMaterialManager.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"

namespace {

// Room left and right of the text, and above and below it on the band.
constexpr float kMargin = 8.0f;
constexpr float kPadding = 6.0f;

std::vector<const CPInterface*> ActiveScreens()
{
    std::vector<const CPInterface*> active;
    for (const CPInterface* screen : CPInterface::GetScreens()) {
        if (screen->IsActive())
            active.push_back(screen);
    }
    return active;
}

// The pen's step after a character, as the font manager lays text out.
float Advance(const SPFont& font, char c)
{
    return font.advance[static_cast<unsigned char>(c)] - font.margin - font.extraWidth * 0.5f;
}

float Width(const std::string& text, const SPFont& font)
{
    float width = 0.0f;
    for (char c : text)
        width += Advance(font, c);
    return width;
}

// The line with each byte the font has no glyph for written as its code ("\xe9"), as the log
// writes control bytes: the font manager steps back over such a byte, so it would take less than
// no room and the row's words would run over each other.
std::string WithGlyphsOnly(const std::string& line, const SPFont& font)
{
    std::string shown;
    shown.reserve(line.size());
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        shown += font.advance[byte] > 0.0f ? std::string(1, c) : ByteCode(byte);
    }
    return shown;
}

// The band's effect, held by the program as the notice's font is: its vertex colour alone,
// blended by its alpha over everything under it.
const char* const kBandEffect = "built-in notice band";
const char* const kBandStageZero = R"(        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
)";

// The built-in font's effect, which holds its picture, at another layer: the notice draws over
// every screen and text.
CPSmartPointer<CPMaterial> AtLayer(const SPFont& font, int layer)
{
    CPMaterialManager* materials = GetMaterialManager();
    const CPMaterial* material = font.material.Get();
    if (!materials || !material || !material->GetEffect())
        return font.material;
    return materials->GetMaterial(layer, material->GetEffect()->GetName(), {});
}

CPSmartPointer<CPMaterial> BandMaterial()
{
    CPMaterialManager* materials = GetMaterialManager();
    CPEffectManager* effects = CPEffectManager::GetInstance();
    if (!materials || !effects)
        return nullptr;
    effects->AddBuiltInEffect(kBandEffect, CPEffectManager::OverlayEffectText(kBandStageZero));
    return materials->GetMaterial(CPFailureNotice::kBandLayer, kBandEffect, {});
}

// The top of the screen's quads that reach into the lowest quarter of the window: a race
// display's panels at the foot. Nothing when no quad does.
std::optional<float> PanelsTop(const CPInterface& screen, float foot)
{
    std::optional<float> top;
    if (!screen.GetRenderObject())
        return top;
    const std::vector<SPVertex>& quads = screen.GetRenderObject()->GetVertices();
    for (size_t quad = 0; quad + 4 <= quads.size(); quad += 4) {
        float quadTop = quads[quad].y, quadBottom = quads[quad].y;
        for (size_t corner = 1; corner < 4; ++corner) {
            quadTop = std::min(quadTop, quads[quad + corner].y);
            quadBottom = std::max(quadBottom, quads[quad + corner].y);
        }
        // The screen's quads stand half a pixel up and left of their places.
        if (quadBottom + 0.5f > 0.75f * foot)
            top = std::min(top.value_or(foot), quadTop + 0.5f);
    }
    return top;
}

void Attach(CPGameObject& object, CPRenderObject& visual)
{
    visual.SetOwner(&object);
    object.SetVisual(CPSmartPointer<IPMMObject>(&visual));
    object.SetVisualType(CPGameObject::kVisualMesh);
}

} // namespace

CPFailureNotice::CPFailureNotice(std::function<bool()> menuRuns)
    : m_menuRuns(std::move(menuRuns)),
      m_bandVisual(std::make_unique<CPRenderObject>(nullptr)),
      m_textVisual(std::make_unique<CPRenderObject>(nullptr)),
      m_band(std::make_unique<CPGameObject>("failure band")),
      m_text(std::make_unique<CPGameObject>("failure text"))
{
    SetPriority(kPriority);
    Attach(*m_band, *m_bandVisual);
    Attach(*m_text, *m_textVisual);
}

CPFailureNotice::~CPFailureNotice()
{
    m_text.reset();
    m_band.reset();
}

void CPFailureNotice::Update()
{
    const bool menuRuns = m_menuRuns && m_menuRuns();
    // The player left the screens the lines were shown over: they had their time. Without the
    // menu script the screens do not change, and the lines stay. With nothing shown, as in most
    // frames, the screens are not looked at.
    if (m_shown && menuRuns && ActiveScreens() != m_screens) {
        m_lines.clear();
        m_shown = false;
        m_dirty = true;
    }
    TakeNewFailures();
    if (m_hint == menuRuns) {
        m_hint = !menuRuns;
        m_dirty = true;
    }
    if (m_lines.empty() && !m_hint) {
        m_rows.clear();
        m_shown = false;
        return;
    }
    if (!m_shown) {
        m_shown = true;
        m_screens = ActiveScreens();
    }
    if (const float floor = Floor(); floor != m_floor) {
        m_floor = floor;
        m_dirty = true;
    }
    if (m_dirty)
        LayOut();
    Draw();
}

void CPFailureNotice::TakeNewFailures()
{
    const CPLog& log = CPLog::Instance();
    const uint64_t count = log.GetFailureCount();
    if (count == m_failuresSeen)
        return;
    const std::deque<std::string>& kept = log.GetKeptFailures();
    const size_t fresh = static_cast<size_t>(std::min<uint64_t>(count - m_failuresSeen, kept.size()));
    m_lines.insert(m_lines.end(), kept.end() - static_cast<std::ptrdiff_t>(fresh), kept.end());
    if (m_lines.size() > kMostRows)
        m_lines.erase(m_lines.begin(), m_lines.end() - static_cast<std::ptrdiff_t>(kMostRows));
    m_failuresSeen = count;
    m_dirty = true;
}

float CPFailureNotice::Floor()
{
    const float foot = static_cast<float>(Config::screenHeight);
    float floor = foot;
    for (const CPInterface* screen : CPInterface::GetScreens()) {
        if (!screen->IsActive() || screen->GetDrawnFrame() != g_FrameCount ||
            screen->GetScriptName() != kRaceDisplayScript)
            continue;
        if (const std::optional<float> panels = PanelsTop(*screen, foot))
            floor = std::min(floor, *panels - kPanelGap);
    }
    return floor;
}

std::vector<std::string> CPFailureNotice::Wrap(const std::string& line, const SPFont& font, float width)
{
    std::vector<std::string> rows;
    std::string row;
    float rowWidth = 0.0f;
    for (size_t i = 0; i < line.size() && rows.size() < kMostRows; ++i) {
        // The font manager starts a new line at "^": here only the layout breaks lines.
        const char c = line[i] == '^' ? ' ' : line[i];
        row += c;
        rowWidth += Advance(font, c);
        if (row.size() < 2 || rowWidth <= width)
            continue;
        // Break at the row's last space, or cut a word wider than a row.
        const size_t space = row.rfind(' ');
        const size_t cut = space != std::string::npos && space > 0 ? space : row.size() - 1;
        rows.push_back(row.substr(0, cut));
        row.erase(0, row[cut] == ' ' ? cut + 1 : cut);
        rowWidth = Width(row, font);
    }
    if (rows.size() < kMostRows && (!row.empty() || rows.empty()))
        rows.push_back(row);
    return rows;
}

void CPFailureNotice::LayOut()
{
    m_dirty = false;
    m_rows.clear();
    // The program's own font and effects: the notice reads whatever file of the game failed.
    CPFontManager* fonts = CPFontManager::GetInstance();
    const SPFont* font = fonts ? fonts->GetBuiltInFont() : nullptr;
    std::vector<std::string> lines = m_lines;
    if (m_hint)
        lines.push_back(kLeaveHint);
    const float room = static_cast<float>(Config::screenWidth) - 2.0f * kMargin;
    for (const std::string& line : lines) {
        for (std::string& row : font ? Wrap(WithGlyphsOnly(line, *font), *font, room) : std::vector<std::string>{line})
            m_rows.push_back(std::move(row));
    }
    if (m_rows.size() > kMostRows)
        m_rows.erase(m_rows.begin(), m_rows.end() - static_cast<std::ptrdiff_t>(kMostRows));
    if (!font) {
        // Nothing to write with: stderr has said it all.
        m_bandVisual->SetGeometry({}, {});
        m_textVisual->SetGeometry({}, {});
        return;
    }
    const float height = static_cast<float>(m_rows.size()) * font->cellHeight + 2.0f * kPadding;
    // Rows too many to stand above the race display's panels stand at the window's foot, over them.
    const float floor = m_floor >= height ? m_floor : static_cast<float>(Config::screenHeight);
    LayOutBand(floor - height, floor);
    LayOutText(*fonts, *font, floor - height);
}

void CPFailureNotice::LayOutBand(float top, float floor)
{
    const float right = static_cast<float>(Config::screenWidth) - 0.5f;
    const float bottom = floor - 0.5f;
    const float corners[4][2] = {{-0.5f, top - 0.5f}, {right, top - 0.5f}, {right, bottom}, {-0.5f, bottom}};
    std::vector<SPVertex> vertices;
    for (const auto& corner : corners) {
        SPVertex vertex{};
        vertex.x = corner[0];
        vertex.y = corner[1];
        vertex.nz = -1.0f;
        vertex.diffuse = kBandColour;
        vertices.push_back(vertex);
    }
    m_bandVisual->SetGeometry(std::move(vertices), {0, 1, 2, 0, 2, 3});
    m_bandVisual->SetMaterial(BandMaterial());
}

void CPFailureNotice::LayOutText(CPFontManager& fonts, const SPFont& font, float top)
{
    std::string text;
    for (const std::string& row : m_rows)
        text += (text.empty() ? "" : "^") + row;
    const float x = kMargin + 0.5f, y = top + kPadding + 0.5f;
    fonts.BuildText(CPSmartPointer<CPGameObject>(m_text.get()), x, y, font, text);
    std::vector<SPVertex> vertices = m_textVisual->GetVertices();
    for (SPVertex& vertex : vertices)
        vertex.diffuse = kTextColour;
    std::vector<uint16_t> indices = m_textVisual->GetIndices();
    m_textVisual->SetGeometry(std::move(vertices), std::move(indices));
    m_textVisual->SetMaterial(AtLayer(font, kTextLayer));
    // Where each row stands, for whoever checks the window's picture.
    for (size_t i = 0; i < m_rows.size(); ++i)
        DebugOutput(CPLog::Instance(), 0, "notice: row %zu at %d,%d, %d wide: %s\n", i + 1, static_cast<int>(kMargin),
                    static_cast<int>(y + static_cast<float>(i) * font.cellHeight),
                    static_cast<int>(Width(m_rows[i], font) + 0.5f), m_rows[i].c_str());
}

void CPFailureNotice::Draw() const
{
    CPRender* render = GetRender();
    CPRenderBlock* block = render ? render->GetRenderBlock() : nullptr;
    if (!block)
        return;
    block->AddGameObject(CPSmartPointer<CPGameObject>(m_band.get()));
    block->AddGameObject(CPSmartPointer<CPGameObject>(m_text.get()));
}
