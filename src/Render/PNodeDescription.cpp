/*
 * Turns object-description text into collected lists plus named key/value sections. It then
 * resolves one node's section into render settings. ParseObjectDescription fills an
 * SPObjectDescription, whose sections are later handed one at a time to DescribeNode. DescribeNode
 * asks the exists callback whether each derived texture or effect file is present, and keeps
 * derived names only when their files exist.
 */
#include "Render/PNodeDescription.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "Core/PFileFinder.h"
#include "Core/PTextReader.h"
#include "Core/PTokenizer.h"
#include "Core/StringUtil.h"

int32_t LeadingInt(const std::string& text)
{
    // strtol returns long, which may be wider than 32 bits, so the result is clamped to the int32
    // range. Text with no leading number gives 0.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

float LeadingFloat(const std::string& text)
{
    return std::strtof(text.c_str(), nullptr);
}

bool LooseFileExists(const std::string& gamePath)
{
    CPFileFinder finder(gamePath);
    // A match counts only when FindFirst returns 0 and the hit is not a folder.
    return finder.FindFirst() == 0 && !finder.IsFolder();
}

namespace {

// The returned pointer points into the section and is valid only while the section is not changed.
const std::string* Find(const SPSection& section, const char* key)
{
    const auto found = section.find(key);
    return found == section.end() ? nullptr : &found->second;
}

// Presence decides whether the flag is set, and LeadingInt decides its value. For example, "1"
// gives true, while "0" and "yes" both give false.
std::optional<bool> Flag(const SPSection& section, const char* key)
{
    if (const std::string* value = Find(section, key))
        return LeadingInt(*value) != 0;
    return std::nullopt;
}

// A shadow texture named after the node replaces the effect by its shadow variant when both exist.
void ApplyShadowTextures(const std::string& nodeName, const SPShadowTextures& shadow, const FileExistsFn& exists,
                         SPNodeDescription& out)
{
    // For example, prefix "shadow", node "door" and suffix ".tga" give "shadow\door.tga". The
    // effect "basic.fx" loses its last three characters and gains effectSuffix. Nothing changes
    // unless both files exist.
    if (!shadow.active)
        return;
    const std::string texture = shadow.texturePrefix + "\\" + nodeName + shadow.textureSuffix;
    if (!exists("Data\\Textures\\" + texture))
        return;
    // Effect names shorter than three characters are kept whole instead of being cut.
    const std::string stem = out.effect.size() < 3 ? out.effect : out.effect.substr(0, out.effect.size() - 3);
    const std::string effect = stem + shadow.effectSuffix;
    if (!exists("Data\\Effects\\" + effect))
        return;
    out.textures.push_back(texture);
    out.effect = effect;
}

void ReadVertexEffects(const std::string& value, SPNodeDescription& out)
{
    // For example, "wave 1,2;pulse" gives "wave" with parameters ["1", "2"] and "pulse" with none.
    for (const std::string& part : SplitTokens(value, ";", true)) {
        const std::vector<std::string> words = SplitTokens(part, " ", true);
        SPVertexEffect effect;
        if (!words.empty())
            effect.name = words[0];
        if (words.size() > 1)
            effect.parameters = SplitTokens(words[1], ",", true);
        out.vertexEffects.push_back(std::move(effect));
    }
}

void ReadAnimations(const std::string& value, SPNodeDescription& out)
{
    // For example, "open,door.anm;close" gives the pairs ("open", "door.anm") and ("close", "").
    for (const std::string& entry : SplitTokens(value, ";", true)) {
        const std::vector<std::string> fields = SplitTokens(entry, ",", true);
        out.animations.emplace_back(fields.empty() ? std::string() : fields[0],
                                    fields.size() > 1 ? fields[1] : std::string());
    }
}

}  // namespace

SPNodeDescription DescribeNode(const std::string& nodeName, SPSection& section, int32_t layerBase,
                               const SPShadowTextures& shadowTextures, const FileExistsFn& exists)
{
    SPNodeDescription out;
    out.effect = section["effectfile"];
    const std::string firstTexture = section["texturefile1"];
    // texturefile1 always takes the first slot, even when it is empty. Textures 2 to 4 are added
    // only when their keys are present, and a shadow texture, if any, goes last.
    out.textures.push_back(firstTexture);
    for (const char* key : {"texturefile2", "texturefile3", "texturefile4"})
        if (const std::string* texture = Find(section, key))
            out.textures.push_back(*texture);
    ApplyShadowTextures(nodeName, shadowTextures, exists, out);
    // A wild type value must not overflow the layer.
    const int64_t layer = static_cast<int64_t>(LeadingInt(section["type"])) + layerBase;
    // For example, a type of 2147483647 with a layerBase of 10 adds up to 2147483657 in 64 bits,
    // which clamps to INT32_MAX.
    out.layer = static_cast<int32_t>(std::clamp<int64_t>(layer, INT32_MIN, INT32_MAX));
    out.shadowKind = out.effect == "holey.fx" ? SPNodeDescription::ShadowKind::Holey
                                              : SPNodeDescription::ShadowKind::Default;
    out.visible = Flag(section, "visible");
    out.shadow = Flag(section, "shadow");
    if (const std::string* param = Find(section, "param"))
        out.param = *param;
    out.collision = Flag(section, "collision");
    if (const std::string* flame = Find(section, "flametype"))
        out.flameType = LeadingInt(*flame);

    // The name is cut at its first dot. For example, "wood.tga" gives "wood_fire.tga", and a name
    // with no dot keeps its whole text.
    const std::string fire = firstTexture.substr(0, firstTexture.find('.')) + "_fire.tga";
    if (exists("Data\\Textures\\" + fire))
        out.fireTexture = fire;
    if (const std::string* script = Find(section, "script"))
        out.script = *script;
    if (const std::string* effects = Find(section, "vertexeffect")) {
        out.hasVertexEffect = true;
        ReadVertexEffects(*effects, out);
    }
    if (const std::string* animations = Find(section, "animation"))
        ReadAnimations(*animations, out);
    return out;
}

namespace {

// Collected keys are gathered wherever they appear, sections included.
bool Collect(const std::string& key, const std::string& value, SPObjectDescription& out)
{
    static const std::unordered_map<std::string, std::vector<std::string> SPObjectDescription::*> lists = {
        {"sprite", &SPObjectDescription::sprites},
        {"lod", &SPObjectDescription::lods},
        {"light", &SPObjectDescription::lights},
        {"linekeypoint", &SPObjectDescription::lineKeyPoints},
        {"psystem", &SPObjectDescription::particleSystems},
    };
    static const std::unordered_map<std::string, std::string SPObjectDescription::*> singles = {
        {"linecolor", &SPObjectDescription::lineColour},
        {"description", &SPObjectDescription::description},
        {"shadowtextures", &SPObjectDescription::shadowTextures},
    };
    if (const auto list = lists.find(key); list != lists.end()) {
        (out.*(list->second)).push_back(value);
        return true;
    }
    if (const auto single = singles.find(key); single != singles.end()) {
        out.*(single->second) = value;
        return true;
    }
    return false;
}

}  // namespace

// A null or empty buffer gives an empty description as soon as the first read fails.
SPObjectDescription ParseObjectDescription(const char* data, int size)
{
    SPObjectDescription out;
    CPTextReader reader(data, size);
    std::string line;
    if (!reader.ReadLine(line))
        return out;
    // The first line names the mesh whatever it holds; its key is not looked at.
    const std::vector<std::string> first = SplitTokens(line, "=", true);
    if (first.size() > 1)
        out.mesh = first[1];

    SPSection* current = nullptr;
    while (reader.ReadLine(line)) {
        StrToLower(line);
        // A non-data line opens a section named by the whole lower-cased line. A repeated name
        // reopens the same section, so its keys merge.
        if (!reader.IsDataLine()) {
            current = &out.sections[line];
            continue;
        }
        const std::vector<std::string> fields = SplitTokens(line, "=", true);
        const std::string key = fields.empty() ? std::string() : fields[0];
        const std::string value = fields.size() > 1 ? fields[1] : std::string();
        // Keys that are not collected and come before any section are dropped. A line without "="
        // stores its key with an empty value.
        if (!Collect(key, value, out) && current)
            (*current)[key] = value;
    }
    return out;
}
