#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// One section of an object description: lower-cased key -> lower-cased value.
using SPSection = std::unordered_map<std::string, std::string>;
// The sections of one description by lower-cased name.
using SPSectionTable = std::unordered_map<std::string, SPSection>;

// The loader's shadowtextures setting for the load in progress.
struct SPShadowTextures {
    bool active = false;
    std::string texturePrefix;
    std::string textureSuffix;
    std::string effectSuffix;
};

struct SPVertexEffect {
    std::string name;
    std::vector<std::string> parameters;
};

// What a node's section asks of it, resolved against the files on disk; the loader then puts it
// on the node. Optional fields are absent when their key is.
struct SPNodeDescription {
    enum class ShadowKind { Default, Holey };

    std::string effect;
    std::vector<std::string> textures;
    int32_t layer = 0;
    ShadowKind shadowKind = ShadowKind::Default;
    std::optional<bool> visible;
    std::optional<bool> shadow;
    std::optional<std::string> param;
    std::optional<bool> collision;
    std::optional<int32_t> flameType;
    std::string fireTexture;  // empty: no fire material
    std::optional<std::string> script;
    bool hasVertexEffect = false;
    std::vector<SPVertexEffect> vertexEffects;
    std::vector<std::pair<std::string, std::string>> animations;  // animation name, part-animation file
};

// Answers whether a loose file exists, given its game path ("Data\Textures\x.tga").
using FileExistsFn = std::function<bool(const std::string&)>;
// The loose-file test the game uses (the pack archives are not searched).
bool LooseFileExists(const std::string& gamePath);

// Resolves a node's section. The keys read on every call (effectfile, texturefile1, type) are
// entered in the section with an empty value when missing.
SPNodeDescription DescribeNode(const std::string& nodeName, SPSection& section, int32_t layerBase,
                               const SPShadowTextures& shadowTextures, const FileExistsFn& exists);

// An object description (.rdf) as parsed: the mesh value of its first line, the collected keys in
// file order (a single key keeps its last value) and the sections of every other key.
struct SPObjectDescription {
    std::string mesh;
    std::vector<std::string> sprites;
    std::vector<std::string> lods;
    std::vector<std::string> lights;
    std::vector<std::string> lineKeyPoints;
    std::vector<std::string> particleSystems;
    std::string lineColour;
    std::string description;
    std::string shadowTextures;
    SPSectionTable sections;
};

SPObjectDescription ParseObjectDescription(const char* data, int size);

// The field's leading decimal number, 0 when it has none.
int32_t LeadingInt(const std::string& text);
float LeadingFloat(const std::string& text);
