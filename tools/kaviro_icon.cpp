// kaviro-icon DIR: writes the program's icon for the desktop, the same
// picture as the frame icon of the window, as DIR/kaviro.svg (scalable) and
// DIR/kaviro-<side>.png for the usual sizes of icon themes. The frame icon
// is the film strip drawn at twice its size; the sides written are
// multiples of the strip's 16 pels, so every pel of the drawing becomes a
// whole square and the small sizes stay as sharp as the window's icon.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform_internal.h"
#include "shell/resources/resources.h"

namespace {

constexpr int aiSides[] = {16, 32, 48, 64, 128, 256};

void PutBig32(std::string& str, uint32_t ul) {
    for (int iShift = 24; iShift >= 0; iShift -= 8) str.push_back(char((ul >> iShift) & 0xFF));
}

void PutChunk(std::string& strPng, const char* pszType, const std::string& strData) {
    PutBig32(strPng, uint32_t(strData.size()));
    const std::string strTyped = std::string(pszType, 4) + strData;
    strPng += strTyped;
    PutBig32(strPng, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(strTyped.data()), uInt(strTyped.size()))));
}

// The icon's 0xAARRGGBB pel under the pel (x, y) of a picture iSide pels wide.
uint32_t PelAt(const IconTemplate& icon, int iSide, int x, int y) {
    return icon.pulPixels[size_t(y * icon.cy / iSide) * size_t(icon.cx) + size_t(x * icon.cx / iSide)];
}

// A PNG of 8-bit RGBA, each row unfiltered.
bool WritePng(const std::string& strPath, const IconTemplate& icon, int iSide) {
    std::vector<Bytef> abRows;
    for (int y = 0; y < iSide; ++y) {
        abRows.push_back(0);
        for (int x = 0; x < iSide; ++x) {
            const uint32_t ul = PelAt(icon, iSide, x, y);
            abRows.insert(abRows.end(), {Bytef(ul >> 16), Bytef(ul >> 8), Bytef(ul), Bytef(ul >> 24)});
        }
    }
    std::vector<Bytef> abPacked(compressBound(uLong(abRows.size())));
    uLongf cbPacked = uLongf(abPacked.size());
    if (compress2(abPacked.data(), &cbPacked, abRows.data(), uLong(abRows.size()), Z_BEST_COMPRESSION) != Z_OK)
        return false;

    std::string strPng("\x89PNG\r\n\x1a\n", 8);
    std::string strHeader;
    PutBig32(strHeader, uint32_t(iSide));
    PutBig32(strHeader, uint32_t(iSide));
    strHeader += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    PutChunk(strPng, "IHDR", strHeader);
    PutChunk(strPng, "IDAT", std::string(reinterpret_cast<const char*>(abPacked.data()), cbPacked));
    PutChunk(strPng, "IEND", std::string());
    std::ofstream file(strPath, std::ios::binary);
    file << strPng;
    return bool(file.flush());
}

// One rectangle per run of equal opaque pels along a row, in the icon's own
// pels; the transparent ones are left out.
bool WriteSvg(const std::string& strPath, const IconTemplate& icon) {
    std::string strSvg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    char ach[160];
    std::snprintf(ach, sizeof ach,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                  "shape-rendering=\"crispEdges\">\n",
                  int(icon.cx), int(icon.cy), int(icon.cx), int(icon.cy));
    strSvg += ach;
    for (LONG y = 0; y < icon.cy; ++y) {
        LONG x = 0;
        while (x < icon.cx) {
            const uint32_t ul = icon.pulPixels[size_t(y) * size_t(icon.cx) + size_t(x)];
            LONG xEnd = x + 1;
            while (xEnd < icon.cx && icon.pulPixels[size_t(y) * size_t(icon.cx) + size_t(xEnd)] == ul) ++xEnd;
            if ((ul >> 24) != 0) {
                std::snprintf(ach, sizeof ach, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%06X\"/>\n",
                              int(x), int(y), int(xEnd - x), unsigned(ul & 0xFFFFFF));
                strSvg += ach;
            }
            x = xEnd;
        }
    }
    strSvg += "</svg>\n";
    std::ofstream file(strPath, std::ios::binary);
    file << strSvg;
    return bool(file.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kaviro-icon DIR\n", stderr);
        return 1;
    }
    RegisterPictureResources();
    const IconTemplate* pIcon = FindIconResource(ID_FRAME_RESOURCES);
    if (pIcon == nullptr || pIcon->cx <= 0 || pIcon->cy <= 0) {
        std::fputs("kaviro-icon: the program has no frame icon\n", stderr);
        return 1;
    }
    const std::string strDir = argv[1];
    bool fOk = WriteSvg(strDir + "/kaviro.svg", *pIcon);
    for (int iSide : aiSides) fOk = WritePng(strDir + "/kaviro-" + std::to_string(iSide) + ".png", *pIcon, iSide) && fOk;
    if (!fOk) {
        std::fprintf(stderr, "kaviro-icon: cannot write the icons into %s\n", strDir.c_str());
        return 1;
    }
    return 0;
}
