/*
 * Checks ParseObjectDescription and DescribeNode. The parser takes the mesh from a "key = value"
 * first line, groups later keys under lowercased section names, skips comment lines and blocks,
 * and collects lod, sprite and linecolor keys separately. DescribeNode turns one section into a
 * layer, an effect, textures, shadow and fire choices, flags, vertex effects and part animations.
 * File checks come from an injected FileExistsFn, so most cases need no disk. The last test uses a
 * temporary data folder to show LooseFileExists matching real files in any case.
 */
#include <gtest/gtest.h>

#include <set>

#include "Fixtures/TempDir.h"
#include "Formats/MeshWriter.h"
#include "Render/PNodeDescription.h"

namespace {

SPObjectDescription Parse(const std::string& text)
{
    // The parser takes a pointer and an int length, so the size is narrowed here.
    return ParseObjectDescription(text.data(), static_cast<int>(text.size()));
}

FileExistsFn Files(std::set<std::string> files)
{
    // The set is captured by value, so the returned test outlives its argument; only exact path
    // strings count, with backslashes and the case as given.
    return [files](const std::string& path) { return files.count(path) > 0; };
}

}  // namespace

TEST(ObjectDescription, FirstLineSelectsMeshAndKeysFollowTheSectionRules)
{
    // Keys before the first section are not kept in any section, except collected ones such as
    // lod; "Body" and "BODY" merge into one lowercased section; the commented and block-commented
    // texturefile1 lines are skipped; of two linecolor keys the last one wins.
    const SPObjectDescription d = Parse(RdfWriter("Car.P3D")
                                            .Key("effectfile", "ignored.fx")
                                            .Key("lod", "car_far.rdf, 50")
                                            .Section("Body")
                                            .Key("EffectFile", "Car.FX")
                                            .Key("type", "3")
                                            .Key("sprite", "lamp, 1, 2, 3, 0.5, body")
                                            .Line("// texturefile1 = commented.tga")
                                            .Line("/* a block")
                                            .Line("texturefile1 = inblock.tga */")
                                            .Section("wheel")
                                            .Key("visible", "0")
                                            .Section("BODY")
                                            .Key("type", "4")
                                            .Key("linecolor", "ff00ff00")
                                            .Key("linecolor", "ff0000ff")
                                            .Text());
    EXPECT_EQ(d.mesh, "Car.P3D");  // the first line keeps its case
    EXPECT_EQ(d.lods, (std::vector<std::string>{"car_far.rdf, 50"}));
    EXPECT_EQ(d.sprites.size(), 1u);
    EXPECT_EQ(d.lineColour, "ff0000ff");
    // Only body and wheel, since BODY merges into body.
    ASSERT_EQ(d.sections.size(), 2u);
    const SPSection& body = d.sections.at("body");
    EXPECT_EQ(body.at("effectfile"), "car.fx");
    EXPECT_EQ(body.at("type"), "4");  // a later section of the same name replaces the value
    EXPECT_EQ(body.count("texturefile1"), 0u);
    EXPECT_EQ(body.count("sprite"), 0u);  // collected keys never enter a section
    EXPECT_EQ(d.sections.at("wheel").at("visible"), "0");
}

TEST(ObjectDescription, FirstLineWithoutKeyGivesEmptyMeshAndEmptyBracketsEndTheFile)
{
    // A first line with no "=" gives no mesh, and so does empty text.
    EXPECT_EQ(Parse("car.p3d\n").mesh, "");
    EXPECT_EQ(Parse("").mesh, "");
    // "[]" ends the parse, so [two] and everything after it is never read.
    const SPObjectDescription d = Parse("mesh = a.p3d\n[one]\nvisible = 0\n[]\n[two]\nvisible = 1\n");
    EXPECT_EQ(d.sections.count("one"), 1u);
    EXPECT_EQ(d.sections.count("two"), 0u);
}

TEST(NodeDescription, SectionsResolveToMaterialFlagsAndExtras)
{
    // Shadow textures left at their defaults, so no case here swaps in a shadow material.
    const SPShadowTextures none;
    struct Case {
        const char* name;
        SPSection section;
        int32_t layerBase;
        std::set<std::string> files;
        std::function<void(const SPNodeDescription&)> check;
    };
    const std::vector<Case> cases = {
        {"missing section: layer base, one empty texture, default shadow, no fire", {}, 20, {},
         [](const SPNodeDescription& d) {
             EXPECT_EQ(d.layer, 20);
             EXPECT_EQ(d.effect, "");
             // With no texturefile1 the list still holds one empty name in the first slot.
             EXPECT_EQ(d.textures, (std::vector<std::string>{""}));
             EXPECT_EQ(d.shadowKind, SPNodeDescription::ShadowKind::Default);
             EXPECT_FALSE(d.visible.has_value());
             EXPECT_FALSE(d.shadow.has_value());
             EXPECT_TRUE(d.fireTexture.empty());
             EXPECT_FALSE(d.hasVertexEffect);
         }},
        {"type adds to the layer base", {{"type", "3"}}, 20, {},
         [](const SPNodeDescription& d) { EXPECT_EQ(d.layer, 23); }},
        {"a huge type stays in range", {{"type", "99999999999"}}, 20, {},
         [](const SPNodeDescription& d) { EXPECT_EQ(d.layer, INT32_MAX); }},
        {"holey keeps its shadow material when shadow is 0", {{"effectfile", "holey.fx"}, {"shadow", "0"}}, 0, {},
         [](const SPNodeDescription& d) {
             EXPECT_EQ(d.shadowKind, SPNodeDescription::ShadowKind::Holey);
             EXPECT_EQ(d.shadow, false);
         }},
        {"textures 2 to 4 only when present, in order",
         {{"texturefile1", "a.tga"}, {"texturefile3", "c.tga"}, {"texturefile2", "b.tga"}}, 0, {},
         [](const SPNodeDescription& d) {
             // Textures follow their key numbers, not the order the keys were given, and
             // texturefile4 adds nothing when absent.
             EXPECT_EQ(d.textures, (std::vector<std::string>{"a.tga", "b.tga", "c.tga"}));
         }},
        {"fire texture when its file exists", {{"texturefile1", "wall.tga"}}, 0,
         {"Data\\Textures\\wall_fire.tga"},
         [](const SPNodeDescription& d) { EXPECT_EQ(d.fireTexture, "wall_fire.tga"); }},
        {"no fire texture without the file", {{"texturefile1", "wall.tga"}}, 0, {"Data\\Textures\\wall.tga"},
         [](const SPNodeDescription& d) { EXPECT_TRUE(d.fireTexture.empty()); }},
        {"flags, param, flame type and script",
         {{"visible", "0"}, {"collision", "2"}, {"param", "door 1"}, {"flametype", "3"}, {"script", "gate"}}, 0, {},
         [](const SPNodeDescription& d) {
             EXPECT_EQ(d.visible, false);
             // Collision "2" reads as true, so any non-zero value sets the flag.
             EXPECT_EQ(d.collision, true);
             EXPECT_EQ(d.param, "door 1");
             EXPECT_EQ(d.flameType, 3);
             EXPECT_EQ(d.script, "gate");
         }},
        {"vertex effects and part animations", {{"vertexeffect", "movingtex 0.1,0.2; fade 2"},
                                                {"animation", "open,door.anm;close,door2.anm"}},
         0, {},
         [](const SPNodeDescription& d) {
             ASSERT_TRUE(d.hasVertexEffect);
             ASSERT_EQ(d.vertexEffects.size(), 2u);
             EXPECT_EQ(d.vertexEffects[0].name, "movingtex");
             EXPECT_EQ(d.vertexEffects[0].parameters, (std::vector<std::string>{"0.1", "0.2"}));
             EXPECT_EQ(d.vertexEffects[1].name, "fade");
             ASSERT_EQ(d.animations.size(), 2u);
             EXPECT_EQ(d.animations[1], (std::pair<std::string, std::string>{"close", "door2.anm"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SPSection section = c.section;
        c.check(DescribeNode("door", section, c.layerBase, none, Files(c.files)));
        // Even the empty section ends up holding effectfile, texturefile1 and type, so
        // DescribeNode writes defaults back into the section it is handed.
        EXPECT_EQ(section.count("effectfile") + section.count("texturefile1") + section.count("type"), 3u);
    }
}

TEST(NodeDescription, ShadowTexturesNeedBothFiles)
{
    // In order: active, the texture folder, the texture suffix and the effect suffix; the texture
    // name is built from the node name ("door") and the effect name from the section's effect stem
    // ("car").
    SPShadowTextures shadow{true, "shadows", "_s.tga", "_s.fx"};
    const std::set<std::string> both = {"Data\\Textures\\shadows\\door_s.tga", "Data\\Effects\\car_s.fx"};
    SPSection section = {{"effectfile", "car.fx"}, {"texturefile1", "car.tga"}};
    const SPNodeDescription d = DescribeNode("door", section, 0, shadow, Files(both));
    EXPECT_EQ(d.effect, "car_s.fx");
    EXPECT_EQ(d.textures, (std::vector<std::string>{"car.tga", "shadows\\door_s.tga"}));

    const SPNodeDescription textureOnly =
        DescribeNode("door", section, 0, shadow, Files({"Data\\Textures\\shadows\\door_s.tga"}));
    EXPECT_EQ(textureOnly.effect, "car.fx");
    EXPECT_EQ(textureOnly.textures.size(), 1u);
    shadow.active = false;
    EXPECT_EQ(DescribeNode("door", section, 0, shadow, Files(both)).effect, "car.fx");
}

TEST(NodeDescription, LooseFileTestFindsFilesInAnyCase)
{
    TempDataFolder folder;
    folder.Write("data/textures/Wall_Fire.TGA", "x");
    EXPECT_TRUE(LooseFileExists("Data\\Textures\\wall_fire.tga"));
    EXPECT_FALSE(LooseFileExists("Data\\Textures\\other.tga"));
    EXPECT_FALSE(LooseFileExists("Data\\Textures"));
}
