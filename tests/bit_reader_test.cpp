// The bit reader: word order, reads across words, refills, the end of the
// data, start-code search and data blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>

#include "decoder/bit_reader.h"
#include "bit_writer.h"
#include "movie_fixture.h"

namespace {

TEST(BitReader, ReadsBigEndianBitsAcrossWordBoundaries) {
    MemoryMovie movie({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x0F});
    movie.Enter();
    EXPECT_EQ(GetBits(4), 0x1u);
    EXPECT_EQ(ShowBits(8), 0x23u);
    EXPECT_EQ(GetBits(24), 0x234567u);
    // 4 bits of the first word and 28 of the second.
    EXPECT_EQ(ShowBits32(), 0x89ABCDEFu);
    EXPECT_EQ(GetBits(32), 0x89ABCDEFu);
    EXPECT_EQ(GetBits(12), 0x00Fu);  // the last word is completed with zeros
    EXPECT_EQ(GetBits(8), 0x00u);
}

TEST(BitReader, EmptyFileEndsAtOnceWithOneMissingEndCodeMessage) {
    MemoryMovie movie({});
    movie.Enter();
    EXPECT_EQ(ShowBits32(), 0x00000000u);
    EXPECT_TRUE(fEndOfData);
    EXPECT_EQ(movie.Count(UM_NOSEQEND), 1);
    FlushBits(32);
    EXPECT_EQ(ShowBits32(), SEQUENCE_END_CODE);
    FlushBits(32);
    // Beyond the appended words the reader sees zeros and stays inside.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(GetBits(32), 0u);
    EXPECT_TRUE(ReaderPastEnd());
    EXPECT_EQ(movie.Count(UM_NOSEQEND), 0);
}

TEST(BitReader, RefillKeepsAllUnreadWords) {
    // 600 words of counting data in a buffer that takes 200 words a refill.
    std::vector<uint8_t> data(2400);
    for (size_t i = 0; i < data.size(); i += 4) {
        const uint32_t w = uint32_t(i / 4);
        data[i] = uint8_t(w >> 24), data[i + 1] = uint8_t(w >> 16);
        data[i + 2] = uint8_t(w >> 8), data[i + 3] = uint8_t(w);
    }
    MemoryMovie movie(data, 201 * 4);
    movie.Enter();
    EXPECT_EQ(GetBits(32), 0u);
    // Walk to 99 words left, then refill as the block decoder does.
    while (iWordsLeft > 99) FlushBits(32);
    const uint32_t ulNext = ShowBits32();
    RefillBuffer();
    EXPECT_EQ(iWordsLeft, 200);
    for (uint32_t w = ulNext; w < 600; ++w) ASSERT_EQ(GetBits(32), w);
    EXPECT_EQ(movie.Count(UM_NOSEQEND), 0);
}

TEST(BitReader, NextStartCodeAlignsAndStopsInFrontOfThePrefix) {
    struct Case {
        std::vector<uint8_t> bytes;
        int iSkipBits;
        uint32_t ulExpected;
    } cases[] = {
        {{0xFF, 0x00, 0x00, 0x01, 0xB3, 0x11}, 3, 0x000001B3},        // inside a byte
        {{0x00, 0x00, 0x01, 0xB8, 0x00}, 0, 0x000001B8},              // already at one
        {{0x00, 0x00, 0x00, 0x00, 0x01, 0xB3, 0xAA}, 0, 0x000001B3},  // long zero run
        {{0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00}, 0, 0x00000100},
    };
    for (const Case& c : cases) {
        MemoryMovie movie(c.bytes);
        movie.Enter();
        if (c.iSkipBits) FlushBits(c.iSkipBits);
        EXPECT_EQ(NextStartCode(), 1);
        EXPECT_EQ(ShowBits32(), c.ulExpected);
        EXPECT_EQ(iBitOffset % 8, 0);
        // At a prefix the search leaves the position as it is.
        EXPECT_EQ(NextStartCode(), 1);
        EXPECT_EQ(ShowBits32(), c.ulExpected);
    }
}

TEST(BitReader, StartCodeSplitAcrossARefillIsFound) {
    // Buffers of 3 words a refill; the prefix straddles every possible split.
    for (int iJunk = 1; iJunk <= 16; ++iJunk) {
        std::vector<uint8_t> data(iJunk, 0xA5);
        data.insert(data.end(), {0x00, 0x00, 0x01, 0xB3, 0x12, 0x34});
        MemoryMovie movie(data, 16);
        movie.Enter();
        ASSERT_EQ(NextStartCode(), 1) << iJunk;
        EXPECT_EQ(GetBits(32), SEQUENCE_HEADER_CODE) << iJunk;
        EXPECT_EQ(GetBits(16), 0x1234u) << iJunk;
    }
}

TEST(BitReader, NextStartCodeReportsTheEndOfTheData) {
    MemoryMovie movie({0x12, 0x00, 0x00, 0x02, 0x00, 0x00});
    movie.Enter();
    EXPECT_EQ(NextStartCode(), -2);
    pCurrentStream = nullptr;
    EXPECT_EQ(NextStartCode(), -1);
    EXPECT_EQ(NextBitsAre(8, 0), -1);
}

TEST(BitReader, DataBytesRunToTheNextStartCode) {
    MemoryMovie movie({'a', 'b', 'c', 0x00, 0x00, 0x01, 0xB2, 0x00, 0x00, 0x01, 0xB8});
    movie.Enter();
    uint8_t* pb = ReadDataBytes();
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pb), 3), "abc");
    std::free(pb);
    EXPECT_EQ(GetBits(32), USER_DATA_START_CODE);
    EXPECT_EQ(ReadDataBytes(), nullptr);  // directly before a start code
    EXPECT_EQ(ShowBits32(), GROUP_START_CODE);
}

TEST(BitReader, DataBytesStopAtTheEndOfTheFile) {
    std::vector<uint8_t> data(3000);
    std::iota(data.begin(), data.end(), 7);  // never 00 00 01
    for (auto& b : data) b |= 0x80;
    MemoryMovie movie(data, 400);
    movie.Enter();
    uint8_t* pb = ReadDataBytes();
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(std::memcmp(pb, data.data(), data.size()), 0);
    // The data ends at the appended sequence end code, behind the zero word.
    EXPECT_EQ(pb[data.size()], 0);
    std::free(pb);
    EXPECT_EQ(ShowBits32(), SEQUENCE_END_CODE);
    EXPECT_EQ(movie.Count(UM_NOSEQEND), 1);
}

TEST(BitReader, ExtraInformationIsReadUntilAZeroExtraBit) {
    BitWriter bits;
    bits.Put(0, 1);                                          // none
    bits.Put(1, 1).Put(0x41, 8).Put(1, 1).Put(0x42, 8).Put(0, 1);  // "AB"
    bits.Put(0x5, 3);
    MemoryMovie movie(bits.bytes);
    movie.Enter();
    EXPECT_EQ(ReadExtraInfo(), nullptr);
    uint8_t* pb = ReadExtraInfo();
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb[0], 'A');
    EXPECT_EQ(pb[1], 'B');
    std::free(pb);
    EXPECT_EQ(GetBits(3), 0x5u);
}

TEST(BitReader, FailedReadIsReportedAndEndsWhenNothingIsLeft) {
    MemoryMovie movie({});
    std::fclose(movie.pf);
    // Reading a directory fails on every read.
    movie.pf = std::fopen("/", "rb");
    ASSERT_NE(movie.pf, nullptr);
    pfileMovie = movie.pf;
    movie.Enter();
    EXPECT_EQ(ShowBits32(), 0u);
    EXPECT_EQ(movie.Count(UM_READERROR), 1);
    EXPECT_EQ(movie.Count(UM_NOSEQEND), 0);
    for (int i = 0; i < 100; ++i) GetBits(32);
    EXPECT_EQ(movie.Count(UM_READERROR), 0);
}

}  // namespace
