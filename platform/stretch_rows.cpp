// The plain rows of a picture at twice its width, and the choice of the
// version the blits use (stretch_rows.h).
#include "platform/stretch_rows.h"

#include <cstring>

namespace platform {

void StretchRowTwiceWidePlain(const uint8_t* pbSource, int32_t cx, const uint64_t* aullPairs, uint32_t* pulRow,
                              uint32_t* pulRowToo) {
    const int32_t cPairs = cx / 2;
    for (int32_t k = 0; k < cPairs; ++k) {
        std::memcpy(pulRow + 2 * k, &aullPairs[pbSource[k]], sizeof(uint64_t));
        if (pulRowToo != nullptr) std::memcpy(pulRowToo + 2 * k, &aullPairs[pbSource[k]], sizeof(uint64_t));
    }
    if (cx % 2 != 0) {
        // The last pel alone: the low word of its pair.
        const uint32_t ul = uint32_t(aullPairs[pbSource[cPairs]]);
        pulRow[cx - 1] = ul;
        if (pulRowToo != nullptr) pulRowToo[cx - 1] = ul;
    }
}

StretchRowFunction WidestStretchRowTwiceWide() {
    if (const StretchRowFunction pfn = StretchRowTwiceWideAvx512()) return pfn;
    if (const StretchRowFunction pfn = StretchRowTwiceWideAvx2()) return pfn;
    return StretchRowTwiceWidePlain;
}

}  // namespace platform
