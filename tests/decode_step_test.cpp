// Whole streams through DecodeStep: the dispatch on start codes, display
// order, skipped pictures, the end of the data, and recovery from errors.
// The streams are crafted: every picture is one flat gray level, so the
// display buffer tells which picture was shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bit_writer.h"
#include "decoder/bit_reader.h"
#include "movie_fixture.h"
#include "output/color_tables.h"
#include "pack_writer.h"

namespace {

// Luminance DC size codes, sizes 0 to 8.
const char* const kLumDcSize[] = {"100", "00", "01", "101", "110", "1110", "11110", "111110", "1111110"};

// An intra macroblock whose four luminance blocks are 128 + d (|d| < 128)
// more than the DC predictor (1024, the level 128, at the start of a slice)
// and whose chrominance keeps its predictor.
void IntraMacroblock(BitWriter& bits, int d) {
    int size = 0;
    for (int m = d < 0 ? -d : d; m; m >>= 1) ++size;
    bits.Code(kLumDcSize[size]);
    if (size) bits.Put(d > 0 ? d : d + (1 << size) - 1, size);
    bits.Code("10");  // end of block
    for (int i = 1; i < 4; ++i) bits.Code("100 10");  // same DC as block 0
    bits.Code("00 10 00 10");                         // chrominance DC 1024
}

struct StreamBuilder {
    BitWriter bits;
    int iMbWidth, iMbHeight;

    StreamBuilder(int iWidth, int iHeight) : iMbWidth((iWidth + 15) / 16), iMbHeight((iHeight + 15) / 16) {
        bits.SequenceHeader(iWidth, iHeight);
    }
    // A picture of one intra-coded slice per macroblock row, all at 128 + d.
    StreamBuilder& Picture(int iType, int dPicture) {
        bits.PictureHeader(iType);
        for (int row = 0; row < iMbHeight; ++row) {
            bits.SliceHeader(row + 1, 8);
            for (int col = 0; col < iMbWidth; ++col) {
                // The DC predictor carries the level on from the first macroblock.
                const int d = col == 0 ? dPicture : 0;
                bits.Code("1");  // address increment 1
                // Intra macroblock type: I "1", P and B "00011", D "1".
                bits.Code(iType == 1 || iType == 4 ? "1" : "00011");
                if (iType == 4) {
                    int size = 0;
                    for (int m = d < 0 ? -d : d; m; m >>= 1) ++size;
                    bits.Code(kLumDcSize[size]);
                    if (size) bits.Put(d > 0 ? d : d + (1 << size) - 1, size);
                    for (int i = 1; i < 4; ++i) bits.Code("100");
                    bits.Code("00 00 1");  // chrominance DC, end of macroblock
                } else {
                    IntraMacroblock(bits, d);
                }
            }
        }
        return *this;
    }
    StreamBuilder& Group(bool fClosed = true) {
        bits.GroupHeader(fClosed);
        return *this;
    }
    StreamBuilder& End() {
        bits.SequenceEnd();
        return *this;
    }
};

// Decodes a movie as the decoder thread does and returns the luminance
// level of each displayed picture (top-left sample), or -1 for a picture
// that is not flat.
struct Playback {
    std::vector<int> shown;
    int iLastResult = 0;
    int cSteps = 0;
};

Playback Play(MemoryMovie& movie, int cMaxSteps = 100000) {
    Playback p;
    fUseDive = 1;
    int iResult = DecodeStep(movie.pStream);
    if (iResult == DECODE_NOTMPEG1) {
        p.iLastResult = iResult;
        return p;
    }
    AllocateDisplayBuffer(movie.pStream->iWidth, movie.pStream->iHeight);
    for (;;) {
        fPictureReady = 0;
        do {
            iResult = DecodeStep(movie.pStream);
            ++p.cSteps;
        } while (!fPictureReady && iResult == DECODE_PROGRESS && p.cSteps < cMaxSteps);
        if (fPictureReady) {
            const int w = movie.pStream->iWidth, h = movie.pStream->iHeight;
            const uint8_t v = displayBuffer.abBits[0];
            bool fFlat = true;
            for (int i = 0; i < w * h; ++i) fFlat &= displayBuffer.abBits[i] == v;
            p.shown.push_back(fFlat ? v : -1);
        }
        if (iResult != DECODE_PROGRESS || p.cSteps >= cMaxSteps) break;
    }
    p.iLastResult = iResult;
    FreeDisplayBuffer();
    return p;
}

TEST(DecodeStep, ShowsPicturesInDisplayOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> pictures;  // (type, level offset)
        std::vector<int> shown;
    } cases[] = {
        {"single I", {{1, 10}}, {138}},
        {"I P P P", {{1, 1}, {2, 2}, {2, 3}, {2, 4}}, {129, 130, 131, 132}},
        {"I P B B P B B (coding order)", {{1, 1}, {2, 4}, {3, -2}, {3, -3}, {2, 7}, {3, -5}, {3, -6}},
         {129, 126, 125, 132, 123, 122, 135}},
        {"I only", {{1, 5}, {1, 6}, {1, 7}}, {133, 134, 135}},
        {"P before I, B after one reference", {{2, 9}, {1, 1}, {3, 9}, {2, 2}}, {129, 130}},
        {"D pictures", {{4, 3}, {4, -4}}, {131, 124}},
    };
    for (const Case& c : cases) {
        StreamBuilder s(32, 32);
        s.Group(false);
        for (auto [type, d] : c.pictures) s.Picture(type, d);
        s.End();
        MemoryMovie movie(s.bits.bytes);
        Playback p = Play(movie);
        EXPECT_EQ(p.shown, c.shown) << c.name;
        EXPECT_EQ(p.iLastResult, DECODE_END) << c.name;
        EXPECT_EQ(movie.Count(UM_BADENCODING), 0) << c.name;
        EXPECT_EQ(movie.Count(UM_NOSEQEND), 0) << c.name;
        // The end code stays where it is: another call ends again.
        EXPECT_EQ(DecodeStep(movie.pStream), DECODE_END) << c.name;
    }
}

TEST(DecodeStep, RefusesDataThatDoesNotBeginWithASequenceHeader) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int iExpected;
    } cases[] = {
        {"pack header without video", {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04}, DECODE_NOTMPEG1},
        {"text", {'h', 'e', 'l', 'l', 'o'}, DECODE_NOTMPEG1},
        {"empty", {}, DECODE_NOTMPEG1},
        {"width 0", BitWriter().SequenceHeader(0, 64).SequenceEnd().bytes, DECODE_NOTMPEG1},
        {"height 0", BitWriter().SequenceHeader(64, 0).SequenceEnd().bytes, DECODE_NOTMPEG1},
        {"junk before the header", {}, DECODE_PROGRESS},
    };
    cases[5].bytes = {0xFF, 0x12, 0x00, 0x00};
    auto header = BitWriter().SequenceHeader(32, 32).SequenceEnd().bytes;
    cases[5].bytes.insert(cases[5].bytes.end(), header.begin(), header.end());
    for (const Case& c : cases) {
        MemoryMovie movie(c.bytes);
        EXPECT_EQ(DecodeStep(movie.pStream), c.iExpected) << c.name;
    }
    EXPECT_EQ(DecodeStep(nullptr), DECODE_NOSTREAM);
}

// An MPEG-2 stream is told by the sequence extension after its first
// sequence header, alone or in packs; other extension data after an MPEG-1
// sequence header is kept and the movie plays.
TEST(DecodeStep, RefusesMpeg2VideoByItsSequenceExtension) {
    auto stream = [](int iExtensionId) {
        StreamBuilder s(32, 32);
        s.bits.StartCode(0x000001B5).Put(uint32_t(iExtensionId), 4).Put(0x48A, 12).Put(0x01, 8);
        s.Group().Picture(1, 4).End();
        return s.bits.bytes;
    };
    auto inPacks = [](const std::vector<uint8_t>& video) {
        PackWriter w;
        w.ProgramPack().Packet(0xE0, packet_header::kProgramPts,
                               std::vector<uint8_t>(video.begin(), video.begin() + 20));
        w.ProgramPack().Packet(0xE0, packet_header::kProgramPts,
                               std::vector<uint8_t>(video.begin() + 20, video.end()));
        return w.End().bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<int> shown;
        int iLastResult;
    } cases[] = {
        {"sequence extension", stream(1), {}, DECODE_NOTMPEG1},
        {"sequence extension in packs", inPacks(stream(1)), {}, DECODE_NOTMPEG1},
        {"other extension data", stream(2), {132}, DECODE_END},
        {"other extension data in packs", inPacks(stream(2)), {132}, DECODE_END},
    };
    for (const Case& c : cases) {
        MemoryMovie movie(c.bytes);
        const Playback p = Play(movie);
        EXPECT_EQ(p.iLastResult, c.iLastResult) << c.name;
        EXPECT_EQ(p.shown, c.shown) << c.name;
    }
}

TEST(DecodeStep, SkippedPicturePassesOverASequenceHeaderToTheGroup) {
    StreamBuilder s(32, 32);
    s.Group().Picture(2, 5);  // no reference yet: skipped
    s.bits.SequenceHeader(32, 32);
    s.Group().Picture(1, 7).End();
    MemoryMovie movie(s.bits.bytes);
    Playback p = Play(movie);
    EXPECT_EQ(p.shown, std::vector<int>{135});
    EXPECT_EQ(movie.Count(UM_BADENCODING), 0);
}

TEST(DecodeStep, SlicesOfOneHundredMacroblocksCompleteInTheirStep) {
    // One slice over a single macroblock row of 100 or 200 macroblocks.
    fUseDive = 1;
    for (int iWidth : {1600, 3200}) {
        BitWriter bits;
        bits.SequenceHeader(iWidth, 16).PictureHeader(1).SliceHeader(1, 8);
        for (int i = 0; i < iWidth / 16; ++i) {
            bits.Code("1 1");
            IntraMacroblock(bits, i == 0 ? 20 : 0);
        }
        bits.SequenceEnd();
        MemoryMovie movie(bits.bytes);
        ASSERT_EQ(DecodeStep(movie.pStream), DECODE_PROGRESS);
        // Picture header and the first 100 macroblocks.
        EXPECT_EQ(DecodeStep(movie.pStream), DECODE_PROGRESS);
        if (iWidth == 3200) {
            EXPECT_EQ(movie.pStream->ppictFuture, nullptr) << "the slice goes on";
            EXPECT_EQ(DecodeStep(movie.pStream), DECODE_PROGRESS);
        }
        EXPECT_NE(movie.pStream->ppictFuture, nullptr) << iWidth;
        AllocateDisplayBuffer(iWidth, 16);
        fPictureReady = 0;
        EXPECT_EQ(DecodeStep(movie.pStream), DECODE_END);
        EXPECT_TRUE(fPictureReady);
        EXPECT_EQ(displayBuffer.abBits[iWidth * 16 - 1], 148);
        FreeDisplayBuffer();
    }
}

TEST(DecodeStep, MacroblockErrorResumesAtTheNextSlice) {
    BitWriter bits;
    bits.SequenceHeader(32, 32).PictureHeader(1);
    bits.SliceHeader(1, 8);
    bits.Code("1 1");
    IntraMacroblock(bits, 4);
    bits.Code("1 1");
    IntraMacroblock(bits, 0);
    // A second slice whose first address lies beyond the picture.
    bits.SliceHeader(7, 8);
    bits.Code("1 1");
    IntraMacroblock(bits, 4);
    bits.SliceHeader(2, 8);
    for (int i = 0; i < 2; ++i) {
        bits.Code("1 1");
        IntraMacroblock(bits, i == 0 ? 4 : 0);
    }
    bits.SequenceEnd();
    MemoryMovie movie(bits.bytes);
    Playback p = Play(movie);
    EXPECT_EQ(p.shown, std::vector<int>{132});
    EXPECT_EQ(movie.Count(UM_BADENCODING), 1);
}

TEST(DecodeStep, DataWithoutEndCodeShowsEveryPictureAndEnds) {
    StreamBuilder s(48, 32);
    s.Group().Picture(1, 1).Picture(3, 2).Picture(2, 3);
    std::vector<uint8_t> whole = s.bits.bytes;
    {
        MemoryMovie movie(whole);
        Playback p = Play(movie);
        // The B picture is skipped (one reference only); P shows I, the end shows P.
        EXPECT_EQ(p.shown, (std::vector<int>{129, 131}));
        EXPECT_EQ(p.iLastResult, DECODE_END);
        EXPECT_EQ(movie.Count(UM_NOSEQEND), 1);
        EXPECT_EQ(DecodeStep(movie.pStream), DECODE_END);
        EXPECT_EQ(movie.Count(UM_NOSEQEND), 0);
    }
    // Cut anywhere: the decoder still ends, and says once that the end code is missing.
    for (size_t cut = 13; cut < whole.size(); cut += 7) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + cut);
        MemoryMovie movie(part);
        Playback p = Play(movie, 10000);
        EXPECT_EQ(p.iLastResult, DECODE_END) << cut;
        EXPECT_LT(p.cSteps, 10000) << cut;
        EXPECT_EQ(movie.Count(UM_NOSEQEND), 1) << cut;
    }
}

TEST(DecodeStep, LaterSequenceHeaderOfAnotherSizeKeepsTheFirstSize) {
    StreamBuilder s(32, 32);
    s.Group().Picture(1, 1);
    s.bits.SequenceHeader(640, 480);
    // A picture of the larger size follows.
    BitWriter tail;
    tail.GroupHeader().PictureHeader(1);
    for (int row = 0; row < 30; ++row) {
        tail.SliceHeader(row + 1, 8);
        for (int col = 0; col < 40; ++col) {
            tail.Code("1 1");
            IntraMacroblock(tail, col == 0 ? 2 : 0);
        }
    }
    tail.SequenceEnd();
    s.bits.bytes.insert(s.bits.bytes.end(), tail.bytes.begin(), tail.bytes.end());
    MemoryMovie movie(s.bits.bytes);
    Playback p = Play(movie);
    // Every slice of the larger picture runs out of the store and fails, so
    // that picture is never completed; the first one is shown at the end.
    EXPECT_EQ(movie.pStream->iWidth, 32);
    EXPECT_EQ(p.shown, std::vector<int>{129});
    EXPECT_EQ(p.iLastResult, DECODE_END);
    EXPECT_GT(movie.Count(UM_BADENCODING), 0);
}

// Gray output decodes no chrominance. A change to colour predicts from the
// stored pictures' chrominance until the next intra picture, so it must be
// neutral, not whatever memory the store was given (the heap is left dirty
// with blocks of the store's size first).
TEST(DecodeStep, PicturesDecodedInGrayHaveNeutralChrominance) {
    const int iSavedMode = iOutputMode;
    iOutputMode = OUTPUT_GRAY;
    SetUpColorTables();
    StreamBuilder s(32, 32);
    s.Group().Picture(1, 5).Picture(2, 6).End();
    const size_t cbBlock = 2 * (32 * 32 + 2 * (32 * 32 / 4));
    std::vector<void*> dirty;
    for (int i = 0; i < 8; ++i) dirty.push_back(std::memset(std::malloc(cbBlock), 0x5A, cbBlock));
    for (void* pv : dirty) std::free(pv);
    {
        MemoryMovie movie(s.bits.bytes);
        Playback p = Play(movie);
        EXPECT_EQ(p.shown, (std::vector<int>{133, 134}));
        for (const PictImage* pPict : movie.pStream->appictStore) {
            if (pPict == nullptr) continue;
            for (int i = 0; i < 32 * 32 / 4; ++i) {
                ASSERT_EQ(pPict->pbCr[i], 128) << i;
                ASSERT_EQ(pPict->pbCb[i], 128) << i;
            }
        }
    }
    iOutputMode = iSavedMode;
    SetUpColorTables();
}

}  // namespace
