// The rows of a picture at twice its width: the AVX2 and AVX-512 twins
// write exactly the pels of the plain version, and nothing beside them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/stretch_rows.h"

namespace {

constexpr uint32_t kUntouched = 0xDEADBEEF;

// Two rows of kWidth pels and one more, from a 64-byte boundary.
struct Rows {
    static constexpr int kWidth = 1600;
    static constexpr size_t kPels = 2 * kWidth + 1;
    std::vector<uint32_t> canvas;
    uint32_t* pulFirst;
    Rows() : canvas(kPels + 16, kUntouched) {
        const uintptr_t ul = reinterpret_cast<uintptr_t>(canvas.data());
        pulFirst = canvas.data() + (64 - ul % 64) % 64 / 4;
    }
    std::vector<uint32_t> Pels() const { return std::vector<uint32_t>(pulFirst, pulFirst + kPels); }
    // Whatever lies outside the rows stays as it was.
    bool UntouchedOutside() const {
        for (const uint32_t* pul = canvas.data(); pul < canvas.data() + canvas.size(); ++pul)
            if ((pul < pulFirst || pul >= pulFirst + kPels) && *pul != kUntouched) return false;
        return true;
    }
};

// Each version on every width up to 70 pels and some long ones, from every
// pel offset of a 64-byte line and with one or two rows.
TEST(StretchRows, TwinsGiveThePlainPelsAtEveryWidthAndOffset) {
    struct Twin {
        const char* pszName;
        platform::StretchRowFunction pfn;
    } const aTwins[] = {{"AVX2", platform::StretchRowTwiceWideAvx2()},
                        {"AVX-512", platform::StretchRowTwiceWideAvx512()}};
    if (aTwins[0].pfn == nullptr && aTwins[1].pfn == nullptr) GTEST_SKIP() << "no twin on this processor";

    // Every index, in an order that is not the table's.
    std::vector<uint8_t> abSource(1024);
    for (size_t i = 0; i < abSource.size(); ++i) abSource[i] = uint8_t(i * 167 + (i >> 8) * 13);
    uint64_t aullPairs[256];
    for (int i = 0; i < 256; ++i) {
        const uint64_t ul = uint64_t(i) << 16 | uint64_t(255 - i) << 8 | uint64_t(i * 7 % 256);
        aullPairs[i] = ul | ul << 32;
    }
    std::vector<int32_t> acx;
    for (int32_t cx = 0; cx <= 70; ++cx) acx.push_back(cx);
    for (int32_t cx : {127, 128, 129, 720, 1441}) acx.push_back(cx);

    for (const Twin& twin : aTwins) {
        if (twin.pfn == nullptr) continue;
        for (const int32_t cx : acx) {
            for (int iOffset = 0; iOffset < 16; ++iOffset) {
                for (const bool fTwoRows : {false, true}) {
                    Rows plain, fast;
                    auto run = [&](platform::StretchRowFunction pfn, Rows& rows) {
                        uint32_t* pulRow = rows.pulFirst + iOffset;
                        // The second row a pel further on, so the two rows do
                        // not share an alignment.
                        uint32_t* pulRowToo = fTwoRows ? pulRow + Rows::kWidth + 1 : nullptr;
                        pfn(abSource.data() + iOffset, cx, aullPairs, pulRow, pulRowToo);
                    };
                    run(platform::StretchRowTwiceWidePlain, plain);
                    run(twin.pfn, fast);
                    EXPECT_TRUE(plain.Pels() == fast.Pels() && fast.UntouchedOutside())
                        << twin.pszName << " width " << cx << " offset " << iOffset << (fTwoRows ? " two rows" : "");
                }
            }
        }
    }
}

// The plain version itself: pairs of the source pels' colours, the odd last
// pel alone, the second row the same, nothing beyond.
TEST(StretchRows, PlainGivesEachSourcePelTwice) {
    const uint8_t abSource[] = {3, 200, 7};
    uint64_t aullPairs[256];
    for (int i = 0; i < 256; ++i) aullPairs[i] = uint64_t(i) * 0x0000010100000101ull;
    for (int32_t cx : {4, 5}) {
        std::vector<uint32_t> aul(16, kUntouched);
        platform::StretchRowTwiceWidePlain(abSource, cx, aullPairs, aul.data(), aul.data() + 8);
        for (int iRow = 0; iRow < 2; ++iRow) {
            for (int x = 0; x < 8; ++x) {
                const uint32_t ulWanted = x < cx ? uint32_t(abSource[x / 2]) * 0x101u : kUntouched;
                EXPECT_EQ(aul[size_t(8 * iRow + x)], ulWanted) << "width " << cx << " row " << iRow << " pel " << x;
            }
        }
    }
}

}  // namespace
