// kaviro-display-kernels: the work of one picture on the display paths,
// version against version, on this processor. For a 720x576 picture at half,
// normal and double size it times the DIVE module's scaling and colour
// conversion into a window's 32-bit pels (colour and gray) in each version
// the processor has, and at double size the bitmap path's doubled rows; next
// to each, the plain version's time and the time of filling the same pels
// with memset, the floor that writing the window's pels sets. Each figure is
// the shortest of many runs, so other work on a shared machine, which only
// ever lengthens a run, leaves it alone.
//
//   kaviro-display-kernels [ROUNDS]      (default 60 runs of each)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/dive_module/picture_scaler.h"
#include "platform/stretch_rows.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 720, kHeight = 576;

// The shortest of cRounds runs of fn, in milliseconds.
template <class Fn>
double Shortest(int cRounds, Fn fn) {
    double msBest = 1e9;
    for (int i = 0; i < cRounds; ++i) {
        const Clock::time_point start = Clock::now();
        fn(i);
        msBest = std::min(msBest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return msBest;
}

struct Version {
    const char* pszName;
    dive::RowFunctions functions;
};

}  // namespace

int main(int argc, char** argv) {
    const int cRounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    // A picture of every value, in an order that is no pattern of the scaler.
    std::vector<uint8_t> abPicture(size_t(kWidth) * kHeight * 3 / 2);
    for (size_t i = 0; i < abPicture.size(); ++i) abPicture[i] = uint8_t((i * 7919u) >> 5);
    dive::SourcePicture source;
    source.w = kWidth;
    source.h = kHeight;
    source.luma = {abPicture.data(), kWidth, kWidth, kHeight};
    source.cr = {abPicture.data() + kWidth * kHeight, kWidth / 2, kWidth / 2, kHeight / 2};
    source.cb = {abPicture.data() + kWidth * kHeight * 5 / 4, kWidth / 2, kWidth / 2, kHeight / 2};

    std::vector<Version> versions{{"plain", dive::PlainRowFunctions()}};
    using Choose = bool (*)(dive::RowFunctions*);
    const std::pair<const char*, Choose> aChoices[] = {
        {"ssse3", dive::Ssse3RowFunctions}, {"avx2", dive::Avx2RowFunctions}, {"avx512", dive::Avx512RowFunctions}};
    for (auto [pszName, pfnChoose] : aChoices) {
        dive::RowFunctions functions = dive::PlainRowFunctions();
        if (pfnChoose(&functions)) versions.push_back({pszName, functions});
    }

    std::printf("one %dx%d picture into a window's pels, shortest of %d runs, ms\n", kWidth, kHeight, cRounds);
    const struct {
        const char* pszName;
        int cx, cy;
    } sizes[] = {{"half", kWidth / 2, kHeight / 2}, {"normal", kWidth, kHeight}, {"double", 2 * kWidth, 2 * kHeight}};
    for (const auto& size : sizes) {
        std::vector<uint32_t> aulPels(size_t(size.cx) * size.cy);
        const double msFloor = Shortest(cRounds, [&](int i) {
            std::memset(aulPels.data(), i, aulPels.size() * sizeof(uint32_t));
            asm volatile("" ::: "memory");
        });
        std::printf("%s (%dx%d): memset of the pels %.3f\n", size.pszName, size.cx, size.cy, msFloor);
        for (const bool fColor : {true, false}) {
            source.fColor = fColor;
            double msPlain = 0;
            for (const Version& version : versions) {
                dive::PictureScaler scaler(version.functions, false);
                // The plain version is slow: fewer runs of it.
                const int c = version.pszName == versions[0].pszName ? std::max(1, cRounds / 6) : cRounds;
                const double ms = Shortest(c, [&](int) {
                    scaler.ScaleToPels(source, size.cx, size.cy, false, 0, size.cy, aulPels.data(), size.cx);
                });
                if (msPlain == 0) msPlain = ms;
                std::printf("  DIVE %-6s %-6s %7.3f   plain/this %5.2f   this/memset %5.2f\n", fColor ? "colour" : "gray",
                            version.pszName, ms, msPlain / ms, ms / msFloor);
            }
        }
        if (size.cx != 2 * kWidth) continue;
        // The bitmap path: 8-bit pels through a colour table, each twice in
        // both directions.
        uint64_t aullPairs[256];
        for (int i = 0; i < 256; ++i) aullPairs[i] = uint64_t(uint32_t(i) * 0x010203u) * 0x100000001ull;
        double msPlain = 0;
        const std::pair<const char*, platform::StretchRowFunction> aRows[] = {
            {"plain", platform::StretchRowTwiceWidePlain},
            {"avx2", platform::StretchRowTwiceWideAvx2()},
            {"avx512", platform::StretchRowTwiceWideAvx512()}};
        for (auto [pszName, pfn] : aRows) {
            if (pfn == nullptr) continue;
            const double ms = Shortest(cRounds, [&](int) {
                for (int y = 0; y < size.cy; y += 2)
                    pfn(abPicture.data() + size_t(y / 2) * kWidth, size.cx, aullPairs,
                        aulPels.data() + size_t(y) * size.cx, aulPels.data() + size_t(y + 1) * size.cx);
            });
            if (msPlain == 0) msPlain = ms;
            std::printf("  bitmap doubled rows %-6s %7.3f   plain/this %5.2f   this/memset %5.2f\n", pszName, ms,
                        msPlain / ms, ms / msFloor);
        }
    }
    return 0;
}
