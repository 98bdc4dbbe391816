/*
 * Checks every file in the sample effects folder. Each file's raw bytes go through ReadEffect,
 * which must report no ignored states and no warnings, and then through PreprocessEffect, whose
 * step count must stay under the bound. Each shader the description lists is then compiled for its
 * entry point, as a pixel or vertex stage, from the code the description assembles for that entry.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Platform/ShaderCompiler.h"
#include "Render/EffectPreprocessor.h"
#include "Render/EffectReader.h"

// Every effect the sample data ships reads cleanly, with no state the device would ignore, and
// its shader code compiles; its text takes a few thousand steps of the reading's budget.
TEST(SampleEffects, ReadAndCompileWithoutErrorsOrIgnoredStates)
{
    int count = 0;
    // DM_SOURCE_DIR is joined to the path by literal concatenation, so it must expand to a string
    // literal. The iterator's order is unspecified, so no check may depend on which file comes
    // first.
    for (const auto& entry : std::filesystem::directory_iterator(DM_SOURCE_DIR "/data/Data/Effects")) {
        // Binary mode keeps the bytes as stored, so the size handed to both readers matches the
        // file.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string bytes = text.str();
        SPEffectDesc desc;
        std::string error;
        EXPECT_TRUE(ReadEffect(bytes.data(), bytes.size(), &desc, &error)) << entry.path() << ": " << error;
        // A streamed message is evaluated only when the expectation fails, so front() is reached
        // only on a non-empty list.
        EXPECT_TRUE(desc.ignored.empty()) << entry.path() << " ignores " << desc.ignored.front();
        EXPECT_TRUE(desc.warnings.empty()) << entry.path() << ": " << desc.warnings.front();
        SPEffectSource source;
        SPEffectCost cost;
        // The same bytes are read a second time, now only to fill cost.
        EXPECT_TRUE(PreprocessEffect(bytes.data(), bytes.size(), {}, &source, &error, &cost));
        EXPECT_LT(cost.steps, 5000u) << entry.path();
        for (const SPEffectShader& shader : desc.shaders) {
            Platform::GfxShaderCode code;
            std::vector<Platform::GfxShaderError> errors;
            std::vector<SPEffectDesc::Origin> lines;
            EXPECT_TRUE(Platform::CompileShader(desc.ShaderCode(shader.entry, &lines), shader.entry,
                                                shader.pixel ? Platform::GfxShaderStage::Pixel : Platform::GfxShaderStage::Vertex,
                                                &code, &errors))
                << entry.path() << ": " << shader.entry << ": " << (errors.empty() ? "" : errors[0].message);
        }
        ++count;
    }
    // Without this, an empty folder would pass with nothing checked.
    EXPECT_GT(count, 0);
}
