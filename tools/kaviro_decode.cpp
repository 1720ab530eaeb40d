// kaviro-decode: the player's decoder without a window.
//
// Opens a movie as the player does (a first decode step that checks and
// reads the sequence header), then drives DecodeStep as the decoder thread
// does: steps until a picture has reached the display buffer, takes that
// picture, and goes on until the stream ends. Each displayed picture can be
// written as YUV4MPEG2, as PPM files, or summed up as an MD5 line.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/bit_reader.h"
#include "decoder/video_stream.h"
#include "decoder/vlc_tables.h"
#include "display/memory_display_buffer.h"
#include "output/color_tables.h"
#include "tools/md5.h"

namespace {

const char NOT_MPEG1_TEXT[] =
    "This is not an MPEG-1 video stream.  It could be a non-MPEG file, an MPEG-1 file with "
    "interleaved sound or an MPEG-2 file, none of which KAVIRO currently supports.";

struct Options {
    bool fGray = false;
    bool fBitmap = false;
    bool fMd5 = false;
    bool fBench = false;
    std::string y4mPath;
    std::string ppmDir;
    std::string moviePath;
};

int Usage(const char* pszProgram) {
    std::fprintf(stderr,
                 "usage: %s [--gray] [--bitmap] [--y4m OUT] [--ppm DIR] [--md5] [--bench] FILE\n"
                 "  --gray     luminance only (gray shades on the bitmap path)\n"
                 "  --bitmap   the 8-bit palette path instead of the true-colour planes\n"
                 "  --y4m OUT  write the pictures as YUV4MPEG2 ('-' for standard output)\n"
                 "  --ppm DIR  write the bitmap path's pictures as DIR/00000.ppm, ...\n"
                 "  --md5      print '<index> <md5>' for every displayed picture\n"
                 "  --bench    decode only; print pictures, seconds and pictures per second\n",
                 pszProgram);
    return 1;
}

bool ParseOptions(int argc, char** argv, Options* pOpt) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--gray") {
            pOpt->fGray = true;
        } else if (arg == "--bitmap") {
            pOpt->fBitmap = true;
        } else if (arg == "--md5") {
            pOpt->fMd5 = true;
        } else if (arg == "--bench") {
            pOpt->fBench = true;
        } else if ((arg == "--y4m" || arg == "--ppm") && i + 1 < argc) {
            (arg == "--y4m" ? pOpt->y4mPath : pOpt->ppmDir) = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            std::fprintf(stderr, "kaviro-decode: unknown option '%s'\n", arg.c_str());
            return false;
        } else if (pOpt->moviePath.empty()) {
            pOpt->moviePath = arg;
        } else {
            std::fprintf(stderr, "kaviro-decode: only one movie file may be given\n");
            return false;
        }
    }
    if (pOpt->moviePath.empty()) return false;
    if (!pOpt->ppmDir.empty() && !pOpt->fBitmap) {
        std::fprintf(stderr, "kaviro-decode: --ppm needs --bitmap\n");
        return false;
    }
    if (!pOpt->y4mPath.empty() && pOpt->fBitmap) {
        std::fprintf(stderr, "kaviro-decode: --y4m writes the true-colour planes; leave out --bitmap\n");
        return false;
    }
    return true;
}

// The displayed picture as the display buffer holds it, in top-down order:
// the packed planes (Y, Cr, Cb) of the true-colour path, or the visible
// palette indices of the bitmap path.
void TakePicture(std::vector<uint8_t>* pPicture) {
    std::lock_guard<std::mutex> lock(hsemDisplay);
    const DisplayBuffer& d = displayBuffer;
    if (d.fDive) {
        pPicture->assign(d.abBits.begin(), d.abBits.end());
        return;
    }
    pPicture->resize(size_t(d.iWidth) * d.iHeight);
    for (int y = 0; y < d.iHeight; ++y)
        std::memcpy(pPicture->data() + size_t(y) * d.iWidth,
                    &d.abBits[size_t(d.iHeight - 1 - y) * d.iRowBytes], d.iWidth);
}

// YUV4MPEG2 wants chroma of ((W+1)/2) x ((H+1)/2) and Cb before Cr. The
// decoder's planes use the integer halves; their last column and row repeat.
void WriteY4mFrame(FILE* pf, const std::vector<uint8_t>& picture, int iWidth, int iHeight,
                   bool fGray) {
    std::fputs("FRAME\n", pf);
    const size_t cbY = size_t(iWidth) * iHeight;
    std::fwrite(picture.data(), 1, cbY, pf);
    if (fGray) return;
    const int cw = iWidth / 2, ch = iHeight / 2;
    const int ow = (iWidth + 1) / 2, oh = (iHeight + 1) / 2;
    const uint8_t* pbCr = picture.data() + cbY;
    const uint8_t* pbCb = pbCr + size_t(cw) * ch;
    std::vector<uint8_t> row(ow);
    for (const uint8_t* pbPlane : {pbCb, pbCr}) {
        for (int y = 0; y < oh; ++y) {
            const int sy = y < ch ? y : ch - 1;
            for (int x = 0; x < ow; ++x) {
                const int sx = x < cw ? x : cw - 1;
                row[x] = (cw > 0 && ch > 0) ? pbPlane[size_t(sy) * cw + sx] : 128;
            }
            std::fwrite(row.data(), 1, ow, pf);
        }
    }
}

bool WritePpm(const std::string& dir, int iIndex, const std::vector<uint8_t>& picture, int iWidth,
              int iHeight) {
    char name[32];
    std::snprintf(name, sizeof name, "/%05d.ppm", iIndex);
    const std::string path = dir + name;
    FILE* pf = std::fopen(path.c_str(), "wb");
    if (pf == nullptr) {
        std::fprintf(stderr, "kaviro-decode: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::fprintf(pf, "P6\n%d %d\n255\n", iWidth, iHeight);
    // Palette entries are stored blue, green, red, options.
    const uint8_t* pbPalette = reinterpret_cast<const uint8_t*>(aulPalette);
    std::vector<uint8_t> rgb(size_t(iWidth) * 3);
    for (int y = 0; y < iHeight; ++y) {
        for (int x = 0; x < iWidth; ++x) {
            const int i = picture[size_t(y) * iWidth + x];
            const uint8_t* pbEntry = pbPalette + 4 * (i < iPaletteSize ? i : 0);
            rgb[3 * x] = pbEntry[2];
            rgb[3 * x + 1] = pbEntry[1];
            rgb[3 * x + 2] = pbEntry[0];
        }
        std::fwrite(rgb.data(), 1, rgb.size(), pf);
    }
    const bool fOk = std::fclose(pf) == 0;
    if (!fOk) std::fprintf(stderr, "kaviro-decode: cannot write %s\n", path.c_str());
    return fOk;
}

void ReportMessages(MessageReceiver* pClient) {
    int acCount[7] = {};
    QMSG q;
    while (pClient->Take(&q))
        if (q.msg >= UM_SHOWFRAME && q.msg <= UM_RINGFULL) ++acCount[q.msg - UM_SHOWFRAME];
    if (acCount[UM_READERROR - UM_SHOWFRAME]) std::fprintf(stderr, "Unexpected read error.\n");
    if (acCount[UM_NOSEQEND - UM_SHOWFRAME])
        std::fprintf(stderr, "Improper or missing sequence end code.\n");
    if (acCount[UM_RINGFULL - UM_SHOWFRAME]) std::fprintf(stderr, "Decoder error - ring full.\n");
    std::fprintf(stderr, "messages: UM_BADENCODING=%d UM_READERROR=%d UM_NOSEQEND=%d UM_RINGFULL=%d\n",
                 acCount[UM_BADENCODING - UM_SHOWFRAME], acCount[UM_READERROR - UM_SHOWFRAME],
                 acCount[UM_NOSEQEND - UM_SHOWFRAME], acCount[UM_RINGFULL - UM_SHOWFRAME]);
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!ParseOptions(argc, argv, &opt)) return Usage(argv[0]);

    InitDecoderTables();
    // The palette and the dither tables serve the bitmap path only; the
    // planes path packs the decoded planes as they are, so it is spared
    // building them (a noticeable part of a short run).
    if (opt.fBitmap) {
        InitColorTables();
        if (opt.fGray) {
            iOutputMode = OUTPUT_GRAY;
            SetUpColorTables();
        }
    } else {
        iOutputMode = opt.fGray ? OUTPUT_GRAY : OUTPUT_COLOR;
    }
    fUseDive = opt.fBitmap ? 0 : 1;

    FILE* pfMovie = std::fopen(opt.moviePath.c_str(), "rb");
    if (pfMovie == nullptr) {
        std::fprintf(stderr, "kaviro-decode: cannot open %s: %s\n", opt.moviePath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    struct stat st;
    if (fstat(fileno(pfMovie), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "kaviro-decode: cannot open %s: it is a directory\n", opt.moviePath.c_str());
        std::fclose(pfMovie);
        return 1;
    }

    MessageReceiver client;
    hwndClient = &client;
    pfileMovie = pfMovie;
    ResetBitReader();

    // Opening: the first step checks and reads the sequence header.
    fCheckSequenceStart = 1;
    VideoStream* pStream = CreateVideoStream(STREAM_BUFFER_BYTES);
    if (pStream == nullptr) {
        std::fprintf(stderr, "kaviro-decode: out of memory\n");
        return 1;
    }
    if (DecodeStep(pStream) == DECODE_NOTMPEG1) {
        std::fprintf(stderr, "%s\n", NOT_MPEG1_TEXT);
        ReportMessages(&client);
        DestroyVideoStream(pStream);
        std::fclose(pfMovie);
        return 2;
    }
    const int iWidth = pStream->iWidth, iHeight = pStream->iHeight;
    AllocateDisplayBuffer(iWidth, iHeight);

    FILE* pfY4m = nullptr;
    if (!opt.y4mPath.empty()) {
        pfY4m = opt.y4mPath == "-" ? stdout : std::fopen(opt.y4mPath.c_str(), "wb");
        if (pfY4m == nullptr) {
            std::fprintf(stderr, "kaviro-decode: cannot write %s: %s\n", opt.y4mPath.c_str(),
                         std::strerror(errno));
            return 1;
        }
        std::fprintf(pfY4m, "YUV4MPEG2 W%d H%d F25:1 Ip A1:1 %s\n", iWidth, iHeight,
                     opt.fGray ? "Cmono" : "C420jpeg");
    }
    if (!opt.ppmDir.empty()) mkdir(opt.ppmDir.c_str(), 0777);

    // Measuring the decoder alone: the pictures go nowhere, as with the
    // peers' null outputs.
    fDisplayDiscardsPictures = opt.fBench;
    const auto tStart = std::chrono::steady_clock::now();
    std::vector<uint8_t> picture;
    int cPictures = 0;
    bool fWriteFailed = false;
    for (;;) {
        // One wake-up of the decoder thread: step until a picture is ready.
        int iResult;
        fPictureReady = 0;
        do {
            iResult = DecodeStep(pStream);
        } while (!fPictureReady && iResult == DECODE_PROGRESS);
        if (fPictureReady) {
            if (!opt.fBench) {
                TakePicture(&picture);
                if (opt.fMd5)
                    std::printf("%d %s\n", cPictures, Md5Hex(picture.data(), picture.size()).c_str());
                if (pfY4m) WriteY4mFrame(pfY4m, picture, iWidth, iHeight, opt.fGray);
                if (!opt.ppmDir.empty() && !WritePpm(opt.ppmDir, cPictures, picture, iWidth, iHeight))
                    fWriteFailed = true;
            }
            ++cPictures;
        }
        if (iResult != DECODE_PROGRESS || fWriteFailed) break;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();

    if (opt.fBench)
        std::printf("pictures=%d seconds=%.3f fps=%.1f\n", cPictures, seconds,
                    seconds > 0 ? cPictures / seconds : 0.0);
    if (pfY4m && pfY4m != stdout && std::fclose(pfY4m) != 0) fWriteFailed = true;
    ReportMessages(&client);
    FreeDisplayBuffer();
    DestroyVideoStream(pStream);
    std::fclose(pfMovie);
    return fWriteFailed ? 1 : 0;
}
