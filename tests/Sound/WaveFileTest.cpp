/*
 * Checks how CNWaveFile opens a RIFF WAVE file written into a temporary data folder, reads its
 * samples and explains why it refuses a file. Each case builds the file's bytes with the WaveBytes
 * helpers, writes them under Data/Sounds, then opens the file for reading. Accepted files are
 * checked through GetFormat and GetSize. Refused files are checked through GetError, which must
 * hold the case's reason. One CNWaveFile is also reused across failed and successful opens.
 */
#include <gtest/gtest.h>

#include "Fixtures/TempDir.h"
#include "Formats/WaveWriter.h"
#include "Sound/NWaveFile.h"

using namespace WaveBytes;

namespace {

// Sample payload shared by most cases, so every accepted file expects a data size of 600.
const std::string kSamples600(600, '\x40');

// One accepted file, with the format tag, the bytes of the fmt chunk's extra field and the data
// size that Open must report for it.
struct GoodCase {
    const char* name;
    std::string bytes;
    uint16_t tag;
    std::string extra;
    uint32_t dataSize;
};

// One refused file; reason only has to appear somewhere in GetError, so it can be a fragment of
// the full message.
struct BadCase {
    const char* name;
    std::string bytes;
    const char* reason;  // what GetError says
};

} // namespace

TEST(WaveFile, ReadsTheFormatAndFindsTheData)
{
    // Four bytes whose length matches the extra-size field of 4 written before them, so the whole
    // extra field is these bytes.
    const std::string adpcmExtra = Le16(500) + Le16(7);  // samples per block, coefficient count
    const GoodCase cases[] = {
        {"PCM with a 16-byte fmt", PcmWave(1, 22050, 16, kSamples600), 1, "", 600},
        {"PCM with an 18-byte fmt and extra-size 0",
         Riff(Chunk("fmt ", FmtFields(1, 1, 22050, 16) + Le16(0)) + Chunk("data", kSamples600)), 1, "", 600},
        {"ADPCM keeps its extra bytes",
         Riff(Chunk("fmt ", FmtFields(2, 1, 22050, 4) + Le16(4) + adpcmExtra) + Chunk("fact", Le32(1000)) +
              Chunk("data", kSamples600)),
         2, adpcmExtra, 600},
        {"data after LIST and fact",
         Riff(Chunk("LIST", "INFO" + Chunk("ISFT", "tool1")) + Chunk("fmt ", FmtFields(1, 1, 8000, 8)) +
              Chunk("fact", Le32(600)) + Chunk("data", kSamples600)),
         1, "", 600},
        {"data cut short keeps what is there",
         Riff(Chunk("fmt ", FmtFields(1, 1, 8000, 8)) + ChunkWithSize("data", 100000, kSamples600)), 1, "", 600},
        {"float with a 16-byte fmt has no extra bytes",
         Riff(Chunk("fmt ", FmtFields(3, 1, 8000, 32)) + Chunk("data", kSamples600)), 3, "", 600},
        {"a RIFF size short of the file keeps the data chunk's own size",
         [] {
             // Bytes 4 to 7 of a RIFF file hold its size. 4 + 24 + 8 + 100 counts "WAVE", the
             // 24-byte fmt chunk, the data header and only 100 of the 600 samples, yet GetSize
             // must still report 600.
             std::string b = Riff(Chunk("fmt ", FmtFields(1, 1, 8000, 8)) + Chunk("data", kSamples600));
             return b.replace(4, 4, Le32(4 + 24 + 8 + 100));
         }(),
         1, "", 600},
    };
    for (const GoodCase& c : cases) {
        TempDataFolder folder;
        folder.Write("Data/Sounds/a.wav", c.bytes);
        CNWaveFile wave;
        // The file is written with forward slashes and opened with the game's backslash path, and
        // both must reach the same file.
        ASSERT_EQ(wave.Open("Data\\Sounds\\a.wav", nullptr, CNWaveFile::kModeRead), 0) << c.name;
        ASSERT_NE(wave.GetFormat(), nullptr) << c.name;
        EXPECT_EQ(wave.GetFormat()->formatTag, c.tag) << c.name;
        EXPECT_EQ(wave.GetFormat()->channels, 1) << c.name;
        EXPECT_EQ(std::string(wave.GetFormat()->extra.begin(), wave.GetFormat()->extra.end()), c.extra) << c.name;
        EXPECT_EQ(wave.GetSize(), c.dataSize) << c.name;
    }
}

TEST(WaveFile, ReadStopsAtTheEndOfTheData)
{
    TempDataFolder folder;
    std::string samples;
    // Sample i holds i & 0xff, so the position of any copied byte can be checked from its value.
    for (int i = 0; i < 600; ++i)
        samples += static_cast<char>(i & 0xff);
    folder.Write("Data/Sounds/a.wav", PcmWave(1, 8000, 8, samples) + Chunk("junk", "after the data"));
    CNWaveFile wave;
    ASSERT_EQ(wave.Open("Data\\Sounds\\a.wav", nullptr, CNWaveFile::kModeRead), 0);

    // The 0xee fill shows which bytes Read left untouched. The preset count of 1234 shows whether
    // Read set it.
    std::vector<uint8_t> out(1000, 0xee);
    uint32_t got = 1234;
    ASSERT_EQ(wave.Read(out.data(), 1000, &got), 0);
    EXPECT_EQ(got, 600u);
    EXPECT_EQ(out[599], 599 & 0xff);
    EXPECT_EQ(out[600], 0xee) << "nothing past the data chunk is copied";
    // Once the data is used up, another Read succeeds but reports 0 bytes.
    ASSERT_EQ(wave.Read(out.data(), 1000, &got), 0);
    EXPECT_EQ(got, 0u);

    // ResetFile goes back to the first sample, which holds 0.
    ASSERT_EQ(wave.ResetFile(), 0);
    ASSERT_EQ(wave.Read(out.data(), 10, &got), 0);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(out[0], 0);
    // A null buffer or a null count is an error, not a read of 0 bytes.
    EXPECT_LT(wave.Read(nullptr, 10, &got), 0);
    EXPECT_LT(wave.Read(out.data(), 10, nullptr), 0);
}

TEST(WaveFile, RejectsFilesItCannotTrustAndSaysWhy)
{
    const BadCase cases[] = {
        {"not RIFF", "RIFX" + Le32(28) + "WAVE" + Chunk("fmt ", FmtFields(1, 1, 8000, 8)), "not a RIFF WAVE file"},
        {"not WAVE", Riff(Chunk("fmt ", FmtFields(1, 1, 8000, 8)) + Chunk("data", "ab"), "AVI "),
         "not a RIFF WAVE file"},
        {"no data chunk", Riff(Chunk("fmt ", FmtFields(1, 1, 8000, 8)) + Chunk("fact", Le32(2))), "no \"data\" chunk"},
        {"empty data chunk", Riff(Chunk("fmt ", FmtFields(1, 1, 8000, 8)) + Chunk("data", "")),
         "the \"data\" chunk is empty"},
        {"no fmt chunk", Riff(Chunk("data", kSamples600)), "no \"fmt \" chunk"},
        {"fmt shorter than 16 bytes",
         Riff(Chunk("fmt ", FmtFields(1, 1, 8000, 8).substr(0, 14)) + Chunk("data", "ab")),
         "the \"fmt \" chunk holds 14 bytes, fewer than 16"},
        {"extra-size runs past the fmt chunk",
         Riff(Chunk("fmt ", FmtFields(2, 1, 8000, 4) + Le16(40) + "abcd") + Chunk("data", kSamples600)),
         "announces 40 extra bytes but holds 4"},
        {"file cut inside the header", PcmWave(1, 8000, 8, kSamples600).substr(0, 30), "fewer than 16"},
        {"empty file", "", "not a RIFF WAVE file"},
    };
    for (const BadCase& c : cases) {
        TempDataFolder folder;
        folder.Write("Data/Sounds/a.wav", c.bytes);
        CNWaveFile wave;
        // A refused file leaves no format and a size of 0, as if nothing had been opened.
        EXPECT_LT(wave.Open("Data\\Sounds\\a.wav", nullptr, CNWaveFile::kModeRead), 0) << c.name;
        EXPECT_EQ(wave.GetFormat(), nullptr) << c.name;
        EXPECT_EQ(wave.GetSize(), 0u) << c.name;
        EXPECT_NE(wave.GetError().find(c.reason), std::string::npos) << c.name << ": " << wave.GetError();
    }

    // One object is reused so the test can see GetError change with each Open. A missing file and
    // a null path each set a reason, and a later successful Open clears it.
    TempDataFolder folder;
    CNWaveFile wave;
    EXPECT_LT(wave.Open("Data\\Sounds\\missing.wav", nullptr, CNWaveFile::kModeRead), 0);
    EXPECT_EQ(wave.GetError(), "file not found");
    EXPECT_LT(wave.Open(nullptr, nullptr, CNWaveFile::kModeRead), 0);
    EXPECT_FALSE(wave.GetError().empty());
    EXPECT_EQ(wave.GetFormat(), nullptr);
    folder.Write("Data/Sounds/a.wav", PcmWave(1, 8000, 8, kSamples600));
    EXPECT_EQ(wave.Open("Data\\Sounds\\a.wav", nullptr, CNWaveFile::kModeRead), 0);
    EXPECT_EQ(wave.GetError(), "") << "a file that opens leaves no reason behind";
}
