// Replays the fuzzer's saved inputs through the same decode loop as the
// fuzzer: fuzz/regressions/ holds inputs that once made the decoder fail,
// fuzz/corpus/ the seeds. Under the sanitizer build this catches a fault
// coming back; in every build it catches a decoder that no longer reaches
// the end of its data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/decode_harness.h"

namespace {

std::vector<std::filesystem::path> InputsIn(const char* pszDir) {
    std::vector<std::filesystem::path> paths;
    const std::filesystem::path root = std::string(KAVIRO_SOURCE_DIR) + "/fuzz/" + pszDir;
    if (std::filesystem::is_directory(root))
        for (const auto& entry : std::filesystem::directory_iterator(root))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    return paths;
}

HarnessRun DecodeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return RunDecodeHarness(input.data(), input.size());
}

// The reader appends a sequence end code to any data, so every input that
// is accepted and decoded ends in DECODE_END, within the step cap.
void ExpectDecodedToAnEnd(const HarnessRun& run) {
    EXPECT_FALSE(run.fStepCapHit) << run.cSteps << " steps";
    if (!run.fTooLarge) {
        EXPECT_TRUE(run.iLastResult == DECODE_END || run.iLastResult == DECODE_NOTMPEG1)
            << "last result " << run.iLastResult;
    }
}

TEST(FuzzInputs, EveryInputThatOnceFailedDecodesToAnEnd) {
    for (const auto& path : InputsIn("regressions")) {
        SCOPED_TRACE(path.filename().string());
        ExpectDecodedToAnEnd(DecodeFile(path));
    }
}

// The seeds are whole streams: each must show pictures in the output
// settings its first byte selects, or the harness is not decoding at all.
TEST(FuzzInputs, EverySeedStreamShowsItsPictures) {
    const std::vector<std::filesystem::path> paths = InputsIn("corpus");
    ASSERT_FALSE(paths.empty()) << "no seeds under " << KAVIRO_SOURCE_DIR << "/fuzz/corpus";
    for (const auto& path : paths) {
        SCOPED_TRACE(path.filename().string());
        const HarnessRun run = DecodeFile(path);
        ExpectDecodedToAnEnd(run);
        EXPECT_EQ(run.iLastResult, DECODE_END);
        EXPECT_GT(run.cPictures, 0);
    }
}

// Settings bit 2 puts a seed into packs: the decoder, reading it through
// the system layer, must show the same pictures with the same messages.
TEST(FuzzInputs, SeedsPutIntoPacksShowTheSamePictures) {
    for (const auto& path : InputsIn("corpus")) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(input.empty());
        const HarnessRun alone = RunDecodeHarness(input.data(), input.size());
        const uint8_t bOutput = input[0] & 3;
        // MPEG-1 packs of 32 bytes, program stream packs of 128, MPEG-1
        // packs of 512 with sound between, program stream packs of 16384.
        for (uint8_t bPacks : {0x04, 0x2C, 0x54, 0x3C}) {
            SCOPED_TRACE(path.filename().string() + " settings " + std::to_string(bPacks));
            input[0] = uint8_t(bOutput | bPacks);
            const HarnessRun packed = RunDecodeHarness(input.data(), input.size());
            EXPECT_EQ(packed.iLastResult, DECODE_END);
            EXPECT_EQ(packed.cPictures, alone.cPictures);
            EXPECT_EQ(packed.cMessages, alone.cMessages);
            EXPECT_EQ(packed.iWidth, alone.iWidth);
        }
    }
}

}  // namespace
