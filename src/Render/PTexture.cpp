#include "Render/PTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Core/PFile.h"
#include "Core/PLog.h"
#include "Core/PTokenizer.h"
#include "Core/StringUtil.h"
#include "Platform/Image.h"
#include "Platform/System.h"
#include "Render/PRender.h"

using namespace Platform;

// This is set by the manager's constructor and cleared by its destructor, and the destructors
// below check it before calling back.
CPTextureManager* CPTextureManager::s_instance = nullptr;

CPTexture::~CPTexture()
{
    if (m_name == "VIDEO")
        return;  // the video texture belongs to its player, not to the cache
    m_texture.reset();
    // The texture unregisters itself only while a manager exists.
    if (CPTextureManager* manager = CPTextureManager::GetInstance())
        manager->RemoveTexture(this);
}

namespace {

// The device texture of a file's bytes; on failure why says what is wrong, in words a maintainer
// can act on (the device's error name alone does not tell).
int32_t MakeDeviceTexture(const CPFile& file, bool cube, bool noMip, std::unique_ptr<GfxTexture>* out,
                          std::string* why)
{
    Image image;
    // DecodeImage may already fill why; the device's own description below is used only as a
    // fallback when why is still empty.
    int32_t result = DecodeImage(file.GetData(), file.GetSize(), &image, why);
    if (result >= 0 && cube && !image.cube) {
        *why = "asked for as a cube map, but it holds one picture";
        return kResultBadData;
    }
    GfxDevice* device = GetRender() ? GetRender()->GetDevice() : nullptr;
    // With nomip one mip level is asked for; otherwise 0 is passed.
    if (result >= 0)
        result = device ? device->CreateTextureFromImage(image, noMip ? 1 : 0, out) : kResultNoDevice;
    if (result < 0 && why->empty())
        *why = ResultDescription(result);
    return result;
}

} // namespace

bool CPTexture::Load(const std::string& specification, std::string* why)
{
    // The name is set before anything can fail, so a failed texture still carries the
    // specification it was asked for.
    m_name = specification;
    // The first comma field is the file and later fields are options. Options other than nomip and
    // cube are ignored.
    CPTokenizer fields(specification, ",", true);
    std::string file, option;
    fields.GetNextToken(file);
    bool noMip = false;
    while (fields.GetNextToken(option)) {
        if (option == "nomip")
            noMip = true;
        else if (option == "cube")
            m_cube = true;
    }
    // No picture named (a node without a fire picture, say): the stand-in takes its place unsaid.
    if (file.empty())
        return false;
    const std::string path = "Data\\Textures\\" + file;
    CPFile f(path, false);
    if (f.Load() < 0) {
        if (why)
            *why = FileDoesNotLoad(path);
        return false;
    }
    std::string refused;
    if (REPORT_RESULT(MakeDeviceTexture(f, m_cube, noMip, &m_texture, &refused)) < 0) {
        if (why)
            *why = ShownPath(path) + " does not load: " + refused;
        return false;
    }
    // A texlod of -1 leaves the level of detail alone, and LOD is applied only to mipmapped 2D
    // textures.
    if (!m_cube && !noMip && Config::texlod != -1)
        m_texture->SetLod(Config::texlod);
    // The size is taken from the top mip level.
    m_width = m_texture->GetWidth(0);
    m_height = m_texture->GetHeight(0);
    return true;
}

CPTextureBlock::CPTextureBlock(const std::vector<CPTexture*>& textures)
{
    // Each texture is held through a counted smart pointer for as long as the block lives.
    for (CPTexture* t : textures)
        m_textures.emplace_back(t);
}

CPTextureBlock::~CPTextureBlock()
{
    m_textures.clear();
    if (CPTextureManager* manager = CPTextureManager::GetInstance())
        manager->RemoveTextureBlock(this);
}

CPTextureManager::CPTextureManager()
{
    // A second manager would overwrite the shared instance pointer.
    s_instance = this;
    // Placeholders the video player draws into: they resolve by name and bind no image.
    for (const char* name : {"video", "video1"}) {
        auto* t = new CPTexture;
        t->SetName(name);
        // The cache holds its own reference on each placeholder, on top of keeping it in m_owned.
        t->AddRef();
        m_textures[name] = t;
        m_owned.push_back(t);
    }
}

CPTextureManager::~CPTextureManager()
{
    // The cache owns its blocks and textures; they are freed here with it, not left behind.
    std::vector<CPTextureBlock*> blocks;
    // The lists are swapped out before anything is deleted, so the manager's members are already
    // empty while blocks and textures are freed.
    blocks.swap(m_blocks);
    m_textures.clear();
    std::vector<CPTexture*> owned;
    owned.swap(m_owned);
    // The instance pointer is cleared before deleting, so the destructors of blocks and textures
    // skip their callbacks into this manager.
    s_instance = nullptr;
    for (CPTextureBlock* b : blocks)
        delete b;
    for (CPTexture* t : owned)
        delete t;
}

CPSmartPointer<CPTexture> CPTextureManager::GetTexture(const std::string& specification)
{
    // Lookup uses the exact text, so "a.tga" and "a.tga,nomip" are separate entries.
    auto it = m_textures.find(specification);
    if (it != m_textures.end())
        return it->second;
    auto* texture = new CPTexture;
    std::string why;
    if (!texture->Load(specification, &why)) {
        delete texture;
        texture = new CPTexture;
        const bool replaced = texture->Load("error.tga");
        if (!why.empty())
            ReportFailure(why + (replaced ? "; error.tga stands in" : "; nothing stands in"));
    }
    // Failures are cached as well, so a missing file is not read again on later requests.
    m_owned.push_back(texture);
    m_textures[specification] = texture;
    return texture;
}

CPSmartPointer<CPTextureBlock> CPTextureManager::GetTextureBlock(const std::vector<std::string>& specifications)
{
    std::vector<CPTexture*> textures;
    // Each specification goes through the cache first, so blocks can be compared by texture
    // pointer.
    for (const std::string& s : specifications)
        textures.push_back(GetTexture(s).Get());
    // This is a linear search for a block with the same count and the same pointers in the same
    // order.
    for (CPTextureBlock* b : m_blocks) {
        if (b->GetCount() != textures.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < textures.size() && same; ++i)
            same = b->GetTexture(static_cast<int>(i)) == textures[i];
        if (same)
            return b;
    }
    auto* block = new CPTextureBlock(textures);
    m_blocks.push_back(block);
    return block;
}

void CPTextureManager::RemoveTexture(CPTexture* texture)
{
    // By object as well as by name: a stand-in is cached under the requested text.
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (it->first == texture->GetName() || it->second == texture)
            it = m_textures.erase(it);
        else
            ++it;
    }
    // The texture also leaves the owned list, so the manager's destructor will not delete it
    // again.
    m_owned.erase(std::remove(m_owned.begin(), m_owned.end(), texture), m_owned.end());
}

void CPTextureManager::RemoveTextureBlock(CPTextureBlock* block)
{
    m_blocks.erase(std::remove(m_blocks.begin(), m_blocks.end(), block), m_blocks.end());
}

// ---------------------------------------------------------------- modifiers

namespace {

// The field's leading decimal number, 0 when there is none.
double Number(const std::string& s)
{
    return std::strtod(s.c_str(), nullptr);
}

int Integer(const std::string& s)
{
    const double d = Number(s);
    // The range test is written so that NaN also fails and yields 0 instead of an out-of-range
    // cast.
    if (!(d > -2147483648.0 && d < 2147483648.0))
        return 0;
    return static_cast<int>(d);
}

// Wraps into [0, 1] by whole steps at once, so no value, however large, loops; a value already
// in [0, 1] stays as it is.
float Wrap01(float v)
{
    if (!std::isfinite(v))
        return 0.0f;
    // For example, 2.3 becomes about 0.3, -0.25 becomes 0.75, and 1.0 stays 1.0.
    if (v > 1.0f || v < 0.0f)
        v -= std::floor(v);
    return v;
}

class AnimModifier final : public IPTextureModifier {
public:
    AnimModifier(int columns, int rows, float speed) : m_columns(columns), m_rows(rows), m_speed(speed) {}
    void Update(float seconds) override
    {
        m_time += seconds;
        // Floor-based modulo over the frame count, so huge or negative times stay in range.
        const double frames = static_cast<double>(m_columns) * m_rows;
        // Take a 4 x 2 atlas (8 frames) with time * speed = -3. Then f = -3 - 8 * floor(-0.375) =
        // -3 + 8 = 5.
        double f = std::trunc(static_cast<double>(m_time) * m_speed);
        if (!std::isfinite(f))
            f = 0.0;
        f -= frames * std::floor(f / frames);
        m_frame = std::clamp(static_cast<long long>(f), 0LL, static_cast<long long>(frames) - 1);
    }
    void Apply(SPVertex* dst, const SPVertex* src, int count) override
    {
        // The animation advances by the frame delta on each Apply call, so calling Apply more than
        // once per frame speeds it up.
        Update(g_DeltaTime);
        // For example, frame 5 of a 4 x 2 atlas is column 1, row 1, giving offsets 0.25 and 0.5.
        // The source coordinates are then scaled down to one cell, 1/4 wide and 1/2 high.
        const float u = static_cast<float>(m_frame % m_columns) / static_cast<float>(m_columns);
        const float v = static_cast<float>(m_frame / m_columns) / static_cast<float>(m_rows);
        for (int i = 0; i < count; ++i) {
            dst[i] = src[i];
            dst[i].u = u + src[i].u / static_cast<float>(m_columns);
            dst[i].v = v + src[i].v / static_cast<float>(m_rows);
        }
    }
    std::unique_ptr<IPTextureModifier> Clone() const override { return std::make_unique<AnimModifier>(*this); }
    long long GetFrame() const { return m_frame; }

private:
    int m_columns, m_rows;
    float m_speed;
    float m_time = 0.0f;
    long long m_frame = 0;
};

class FlickModifier final : public IPTextureModifier {
public:
    FlickModifier(float speed, int low, int high) : m_speed(speed)
    {
        // low and high are cut to bytes. For example, 100 and 200 give an amplitude of 50 and a
        // middle of 150, so the value swings between 100 and 200.
        const uint8_t lo = static_cast<uint8_t>(low), hi = static_cast<uint8_t>(high);
        m_amplitude = (static_cast<float>(hi) - static_cast<float>(lo)) * 0.5f;
        m_middle = static_cast<uint8_t>(lo + static_cast<int>(m_amplitude));
        // The phase starts from VisualRand's value rather than zero, and sin takes the phase times
        // the speed.
        m_phase = static_cast<float>(VisualRand());
    }
    void Update(float seconds) override
    {
        m_phase += seconds;
        const double value = std::sin(static_cast<double>(m_phase) * m_speed) * m_amplitude + m_middle;
        // Kept to a byte, so the alpha it scales stays a colour channel.
        m_value = std::isfinite(value) ? std::clamp(static_cast<int>(value), 0, 255) : 0;
    }
    void Apply(SPVertex* dst, const SPVertex* src, int count) override
    {
        Update(g_DeltaTime);
        for (int i = 0; i < count; ++i) {
            dst[i] = src[i];
            const uint32_t alpha = src[i].diffuse >> 24;
            // The vertex alpha is scaled by m_value / 255 and the colour is forced to white. For
            // example, alpha 200 with a value of 128 gives 200 * 128 / 255 = 100.
            dst[i].diffuse = ((alpha * static_cast<uint32_t>(m_value) / 255u) << 24) | 0xFFFFFFu;
        }
    }
    std::unique_ptr<IPTextureModifier> Clone() const override { return std::make_unique<FlickModifier>(*this); }

private:
    float m_speed;
    float m_amplitude = 0.0f;
    uint8_t m_middle = 0;
    float m_phase = 0.0f;
    int m_value = 0;
};

class MovingModifier final : public IPTextureModifier {
public:
    MovingModifier(float su, float sv) : m_su(su), m_sv(sv)
    {
        // Both offsets start from the same random factor, scaled by their own speeds.
        const float r = static_cast<float>(VisualRand());
        m_ou = r * su;
        m_ov = r * sv;
    }
    void Update(float seconds) override
    {
        m_ou = Wrap01(m_ou + seconds * m_su);
        m_ov = Wrap01(m_ov + seconds * m_sv);
    }
    void Apply(SPVertex* dst, const SPVertex* src, int count) override
    {
        Update(g_DeltaTime);
        for (int i = 0; i < count; ++i) {
            dst[i] = src[i];
            dst[i].u = src[i].u + m_ou;
            dst[i].v = src[i].v + m_ov;
        }
    }
    std::unique_ptr<IPTextureModifier> Clone() const override { return std::make_unique<MovingModifier>(*this); }

private:
    float m_su, m_sv;
    float m_ou = 0.0f, m_ov = 0.0f;
};

class FadeModifier final : public IPTextureModifier {
public:
    explicit FadeModifier(float rate) : m_rate(rate) {}
    void Update(float seconds) override
    {
        // Alpha starts at 255 and drops by rate each second. For example, a rate of 51 reaches 0
        // after 5 seconds and then stays there.
        m_alpha -= seconds * m_rate;
        if (m_alpha < 0.0f || !std::isfinite(m_alpha))
            m_alpha = 0.0f;
    }
    void Apply(SPVertex* dst, const SPVertex* src, int count) override
    {
        Update(g_DeltaTime);
        // The alpha is capped, cast and masked to a byte, then replaces each vertex's alpha while
        // the colour is forced to white.
        const uint32_t alpha = static_cast<uint32_t>(static_cast<long long>(std::min(m_alpha, 1e9f))) & 0xFFu;
        for (int i = 0; i < count; ++i) {
            dst[i] = src[i];
            dst[i].diffuse = (alpha << 24) | 0xFFFFFFu;
        }
    }
    std::unique_ptr<IPTextureModifier> Clone() const override { return std::make_unique<FadeModifier>(*this); }
    // Restart makes the vertices fully opaque again, so the fade can be replayed.
    void Restart() override { m_alpha = 255.0f; }

private:
    float m_rate;
    float m_alpha = 255.0f;
};

class EnvironmentModifier final : public IPTextureModifier {
public:
    explicit EnvironmentModifier(float scale) : m_scale(scale) {}
    void Update(float) override {}
    void Apply(SPVertex* dst, const SPVertex* src, int count) override
    {
        for (int i = 0; i < count; ++i) {
            dst[i] = src[i];
            // The second texture coordinates come from the x-y position divided by the scale,
            // shifted by half the normal.
            dst[i].u2 = src[i].x / m_scale + src[i].nx * 0.5f;
            dst[i].v2 = src[i].y / m_scale + src[i].ny * 0.5f;
        }
    }
    std::unique_ptr<IPTextureModifier> Clone() const override { return std::make_unique<EnvironmentModifier>(*this); }

private:
    float m_scale;
};

} // namespace

std::unique_ptr<IPTextureModifier> CreateTextureModifier(const std::string& name,
                                                         const std::vector<std::string>& parameters)
{
    std::string kind = name;
    // The name is matched without regard to case.
    StrToLower(kind);
    for (const std::string& p : parameters) {
        // A single non-numeric parameter rejects the whole modifier.
        if (!StrIsNumber(p))
            return nullptr;
    }
    const size_t n = parameters.size();
    // Each kind needs exactly its own parameter count; any other count falls through to null.
    if (kind == "anim" && n == 3) {
        const int columns = Integer(parameters[0]), rows = Integer(parameters[1]);
        // An atlas with no cells has no frame to show.
        if (columns <= 0 || rows <= 0)
            return nullptr;
        return std::make_unique<AnimModifier>(columns, rows, static_cast<float>(Number(parameters[2])));
    }
    if (kind == "flick" && n == 3)
        return std::make_unique<FlickModifier>(static_cast<float>(Number(parameters[0])), Integer(parameters[1]),
                                               Integer(parameters[2]));
    if (kind == "movingtex" && n == 2)
        return std::make_unique<MovingModifier>(static_cast<float>(Number(parameters[0])),
                                                static_cast<float>(Number(parameters[1])));
    if (kind == "fade" && n == 1)
        return std::make_unique<FadeModifier>(static_cast<float>(Number(parameters[0])));
    if (kind == "environment" && n == 1)
        return std::make_unique<EnvironmentModifier>(static_cast<float>(Number(parameters[0])));
    return nullptr;
}
