/*
 * Tests for RiffReader over in-memory images built with the WaveBytes helpers and over one
 * temporary file. Each test opens a source, descends into the top-level WAVE form, then searches
 * inside it for a chunk by id and reads from it. The tests cover skipping pad bytes, clamping
 * sizes to the bytes present, and the results for bad or missing data.
 */
#include <gtest/gtest.h>

#include "Formats/WaveWriter.h"
#include "Platform/Riff.h"

using namespace WaveBytes;
using Platform::RiffChunk;
using Platform::RiffFind;
using Platform::RiffReader;

namespace {
// Builds the vector from the string's length, so embedded zero bytes are kept.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

int32_t DescendInto(RiffReader& reader, RiffChunk& riff)
{
    riff.form = Platform::MakeFourCC('W', 'A', 'V', 'E');
    // No parent: the search for the WAVE form starts at the top of the source.
    return reader.Descend(riff, nullptr, RiffFind::RiffForm);
}
} // namespace

TEST(RiffReader, FindsAChunkPastOddSizedOnes)
{
    // "abc" is odd: its pad byte must be skipped to land on the next header.
    const std::string image = Riff(Chunk("junk", "abc") + Chunk("LIST", "INFOxy") + Chunk("data", "1234"));
    RiffReader reader;
    ASSERT_EQ(reader.OpenMemory(Bytes(image)), Platform::kResultOk);
    RiffChunk riff;
    ASSERT_EQ(DescendInto(reader, riff), Platform::kResultOk);
    // Inside the form the reader sits past "RIFF", the 4-byte size and the form type: 12 bytes.
    EXPECT_EQ(reader.Tell(), 12u);

    RiffChunk data;
    data.id = Platform::MakeFourCC('d', 'a', 't', 'a');
    ASSERT_EQ(reader.Descend(data, &riff, RiffFind::ById), Platform::kResultOk);
    EXPECT_EQ(data.size, 4u);
    EXPECT_FALSE(data.IsTruncated());
    char body[8] = {};
    // Reading is limited to the chunk's 4 bytes even though the buffer holds 8, and at the chunk's
    // end it returns 0.
    EXPECT_EQ(reader.Read(body, sizeof(body)), 4);
    EXPECT_EQ(std::string(body, 4), "1234");
    EXPECT_EQ(reader.Read(body, sizeof(body)), 0);
}

TEST(RiffReader, ClampsSizesToTheBytesPresent)
{
    // The data chunk claims 1000 bytes but the file ends after 6; the RIFF size lies as well.
    const std::string chunks = Chunk("fmt ", std::string(16, '\0')) + ChunkWithSize("data", 1000, "abcdef");
    // The image is 12 + (8 + 16) + (8 + 6) = 50 bytes, which is what End() must give instead of
    // the size in the header.
    const std::string image = "RIFF" + Le32(0xffffffffu) + "WAVE" + chunks;
    RiffReader reader;
    ASSERT_EQ(reader.OpenMemory(Bytes(image)), Platform::kResultOk);
    RiffChunk riff;
    ASSERT_EQ(DescendInto(reader, riff), Platform::kResultOk);
    EXPECT_EQ(riff.End(), image.size());

    RiffChunk data;
    data.id = Platform::MakeFourCC('d', 'a', 't', 'a');
    ASSERT_EQ(reader.Descend(data, &riff, RiffFind::ById), Platform::kResultOk);
    // The header's 1000 is kept as declaredSize while size is clamped to the 6 bytes that remain.
    EXPECT_EQ(data.declaredSize, 1000u);
    EXPECT_EQ(data.size, 6u);
    EXPECT_TRUE(data.IsTruncated());
}

TEST(RiffReader, FailsWhereNoChunkMatches)
{
    struct Case {
        const char* name;
        std::string image;
    };
    // Opening succeeds for every case, even the empty one; the failure shows up only when the form
    // is searched for.
    const Case cases[] = {
        {"not RIFF", "RIFX" + Le32(4) + "WAVE"},
        {"other form", Riff(Chunk("data", "12"), "AVI ")},
        {"header cut short", std::string("RIF")},
        {"empty", std::string()},
    };
    for (const Case& c : cases) {
        RiffReader reader;
        ASSERT_EQ(reader.OpenMemory(Bytes(c.image)), Platform::kResultOk) << c.name;
        RiffChunk riff;
        EXPECT_EQ(DescendInto(reader, riff), Platform::kResultBadData) << c.name;
    }

    // A chunk whose size runs past the parent hides nothing after it: the search stops there.
    const std::string image = Riff(ChunkWithSize("junk", 500, "xx") + Chunk("data", "1234"));
    RiffReader reader;
    ASSERT_EQ(reader.OpenMemory(Bytes(image)), Platform::kResultOk);
    RiffChunk riff;
    ASSERT_EQ(DescendInto(reader, riff), Platform::kResultOk);
    RiffChunk data;
    data.id = Platform::MakeFourCC('d', 'a', 't', 'a');
    EXPECT_EQ(reader.Descend(data, &riff, RiffFind::ById), Platform::kResultBadData);
}

TEST(RiffReader, ReadsFromAFile)
{
    const std::string path = ::testing::TempDir() + "riff-reader-test.wav";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Mono, 8000 Hz, 8-bit samples, with three bytes of data.
        const std::string image = PcmWave(1, 8000, 8, "\x80\x81\x82");
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
    }
    RiffReader reader;
    ASSERT_EQ(reader.OpenFile(path), Platform::kResultOk);
    RiffChunk riff;
    ASSERT_EQ(DescendInto(reader, riff), Platform::kResultOk);
    RiffChunk data;
    data.id = Platform::MakeFourCC('d', 'a', 't', 'a');
    ASSERT_EQ(reader.Descend(data, &riff, RiffFind::ById), Platform::kResultOk);
    uint8_t body[3] = {};
    EXPECT_EQ(reader.Read(body, 3), 3);
    EXPECT_EQ(body[2], 0x82);
    std::remove(path.c_str());

    // After the file is removed, opening reports it as missing.
    EXPECT_EQ(reader.OpenFile(path), Platform::kResultFileNotFound);
}
