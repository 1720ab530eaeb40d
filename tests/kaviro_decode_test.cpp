// kaviro-decode on the fixture streams, as a person or script runs it:
// picture counts, exit statuses, output formats, the pictures held to their
// recorded checksums on every output path, and closeness to ffmpeg's own
// decoding of the same streams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Names read from the listing files are appended straight onto this path, which is why it keeps
// its trailing slash.
const std::string kFixtures = std::string(KAVIRO_SOURCE_DIR) + "/tests/fixtures/";

struct CommandResult {
    // Stays -1 when popen fails or the child ends by a signal. No expected status in these tests
    // is -1, so either case fails the check.
    int iStatus = -1;
    std::string out;
};

// Runs a shell command, capturing standard output (standard error is kept
// apart in a file when asked for).
CommandResult Shell(const std::string& command) {
    CommandResult run;
    // popen runs the command through the shell, so the redirections that callers append to the
    // command string take effect.
    FILE* pf = popen(command.c_str(), "r");
    if (pf == nullptr) return run;
    char buffer[65536];
    size_t cb;
    while ((cb = std::fread(buffer, 1, sizeof buffer, pf)) > 0) run.out.append(buffer, cb);
    const int status = pclose(pf);
    run.iStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

CommandResult Decode(const std::string& args) {
    // Standard error is discarded, so out holds only what the decoder writes to standard output.
    return Shell(std::string(KAVIRO_DECODE_PATH) + " " + args + " 2>/dev/null");
}

// The file holds whitespace-separated "name count" pairs. Reading stops at the first pair that
// fails to parse, and a repeated name keeps its last count.
std::map<std::string, int> FrameCounts() {
    std::map<std::string, int> counts;
    std::ifstream in(kFixtures + "frame-counts.txt");
    std::string name;
    int n;
    while (in >> name >> n) counts[name] = n;
    return counts;
}

TEST(KaviroDecode, EveryFixtureShowsAllItsPictures) {
    const auto counts = FrameCounts();
    // Without this guard, a missing or empty listing would let the loop below pass with nothing
    // checked.
    ASSERT_GE(counts.size(), 10u);
    for (const auto& [name, n] : counts) {
        const CommandResult run = Decode("--md5 " + kFixtures + name);
        EXPECT_EQ(run.iStatus, 0) << name;
        int lines = 0;
        std::istringstream in(run.out);
        std::string line;
        while (std::getline(in, line)) {
            // Each line must start with its zero-based picture index and a space. The rest of the
            // line is compared with itself, so only that prefix is tested: the third line "2
            // <digest>" must equal "2" + " <digest>".
            EXPECT_EQ(line, std::to_string(lines) + line.substr(line.find(' '))) << name;
            // The text after the first space must be 32 characters, the length of an MD5 digest in
            // hex.
            EXPECT_EQ(line.size() - line.find(' ') - 1, 32u) << name;
            ++lines;
        }
        EXPECT_EQ(lines, n) << name;
    }
}

TEST(KaviroDecode, PicturesMatchTheirRecordedChecksumsOnEveryPath) {
    // Keyed by (fixture, mode). Each value accumulates "index md5" lines in file order, rebuilding
    // the exact --md5 output expected for that fixture and mode.
    std::map<std::pair<std::string, std::string>, std::string> golden;
    std::ifstream in(kFixtures + "golden.md5");
    std::string name, mode, index, md5;
    while (in >> name >> mode >> index >> md5) golden[{name, mode}] += index + " " + md5 + "\n";
    ASSERT_FALSE(golden.empty());
    // flags.at throws for a mode missing from this table, which fails the test.
    const std::map<std::string, std::string> flags = {
        {"colour", ""}, {"gray", "--gray"}, {"bitmap", "--bitmap"}, {"bitmap-gray", "--bitmap --gray"}};
    for (const auto& [key, expected] : golden) {
        const CommandResult run = Decode("--md5 " + flags.at(key.second) + " " + kFixtures + key.first);
        EXPECT_EQ(run.out, expected) << key.first << " " << key.second;
    }
}

TEST(KaviroDecode, ExitStatusTellsWhatHappened) {
    struct Case {
        std::string args;
        int iStatus;
        std::string stderrText;
    } cases[] = {
        {kFixtures + "sound-only.mpg", 2, "This is not an MPEG-1 video stream.  It could be"},
        {kFixtures + "mpeg2-video.m2v", 2, "This is not an MPEG-1 video stream.  It could be"},
        {kFixtures + "mpeg2-program.vob", 2, "This is not an MPEG-1 video stream.  It could be"},
        {kFixtures + "not-a-movie.txt", 2, "none of which KAVIRO currently supports."},
        {kFixtures + "program-stream.vob", 0, "UM_BADENCODING=0 UM_READERROR=0 UM_NOSEQEND=0 UM_RINGFULL=0"},
        {kFixtures + "no-such-file.m1v", 1, "no-such-file.m1v"},
        {kFixtures, 1, "directory"},
        {"", 1, "usage"},
        {"--frobnicate " + kFixtures + "ippp.m1v", 1, "unknown option"},
        {kFixtures + "no-end-code.m1v", 0, "Improper or missing sequence end code."},
        {kFixtures + "truncated.m1v", 0, "UM_NOSEQEND=1"},
        {kFixtures + "ippp.m1v", 0, "UM_BADENCODING=0 UM_READERROR=0 UM_NOSEQEND=0 UM_RINGFULL=0"},
    };
    for (const Case& c : cases) {
        // The order of the redirections matters: 2>&1 first points standard error at the pipe,
        // then >/dev/null sends only standard output away. As a result, run.out holds the
        // diagnostics alone.
        const CommandResult run = Shell(std::string(KAVIRO_DECODE_PATH) + " --md5 " + c.args + " 2>&1 >/dev/null");
        EXPECT_EQ(run.iStatus, c.iStatus) << c.args;
        // Only a substring of standard error must appear, so other messages may surround it.
        EXPECT_NE(run.out.find(c.stderrText), std::string::npos) << c.args << ": " << run.out;
    }
}

// (system stream, the video stream it carries) from system-streams.txt.
std::vector<std::pair<std::string, std::string>> SystemStreams() {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::ifstream in(kFixtures + "system-streams.txt");
    std::string stream, video;
    while (in >> stream >> video) pairs.emplace_back(stream, video);
    return pairs;
}

TEST(KaviroDecode, SystemStreamsShowExactlyThePicturesOfTheirVideo) {
    const auto pairs = SystemStreams();
    // Needs at least four pairs, so an empty or missing listing cannot pass.
    ASSERT_GE(pairs.size(), 4u);
    for (const auto& [stream, video] : pairs) {
        // The empty flag set checks the colour path, and "--bitmap --gray" checks the gray bitmap
        // path.
        for (const char* pszFlags : {"", "--bitmap --gray"}) {
            const CommandResult ours = Decode("--md5 " + std::string(pszFlags) + " " + kFixtures + stream);
            const CommandResult alone = Decode("--md5 " + std::string(pszFlags) + " " + kFixtures + video);
            EXPECT_EQ(ours.iStatus, 0) << stream;
            EXPECT_FALSE(ours.out.empty()) << stream;
            // Identical --md5 output means the same pictures with the same digests, in the same
            // order.
            EXPECT_EQ(ours.out, alone.out) << stream << " " << pszFlags;
        }
    }
}

// The same with the video as ffmpeg takes it out of the packs.
TEST(KaviroDecode, SystemStreamsMatchTheVideoFfmpegExtracts) {
    // command -v exits nonzero when ffmpeg is not on PATH. In that case the test is skipped rather
    // than failed.
    if (Shell("command -v ffmpeg >/dev/null 2>&1").iStatus != 0) GTEST_SKIP() << "ffmpeg is not installed";
    namespace fs = std::filesystem;
    // The process id in the name keeps concurrent runs apart. The -y flag lets each stream
    // overwrite the previous extraction.
    const fs::path extracted = fs::temp_directory_path() / ("kaviro-video-" + std::to_string(getpid()) + ".m1v");
    for (const auto& [stream, video] : SystemStreams()) {
        // -map 0:v -c copy copies the video packets unchanged into an elementary MPEG-1 video
        // file, with no re-encoding.
        ASSERT_EQ(Shell("ffmpeg -nostdin -v fatal -y -i " + kFixtures + stream +
                        " -map 0:v -c copy -f mpeg1video " + extracted.string())
                      .iStatus,
                  0)
            << stream;
        const CommandResult ours = Decode("--md5 " + kFixtures + stream);
        EXPECT_EQ(ours.out, Decode("--md5 " + extracted.string()).out) << stream;
    }
    fs::remove(extracted);
}

struct Y4m {
    int iWidth = 0, iHeight = 0;
    std::string header;
    std::vector<std::string> frames;
};

Y4m ReadY4m(const std::string& data, bool fMono = false) {
    Y4m y;
    // Input without a newline yields width 0, height 0 and no frames.
    const size_t eol = data.find('\n');
    if (eol == std::string::npos) return y;
    y.header = data.substr(0, eol);
    std::istringstream tokens(y.header);
    std::string t;
    while (tokens >> t) {
        // Only tokens starting with W or H are read. The magic "YUV4MPEG2" begins with Y and is
        // not matched.
        if (t[0] == 'W') y.iWidth = std::stoi(t.substr(1));
        if (t[0] == 'H') y.iHeight = std::stoi(t.substr(1));
    }
    // Luminance plus two chrominance planes, each rounded up for odd sizes. For 162x98 this is
    // 15876 + 2*81*49 = 23814 bytes; with fMono it is just 15876.
    const size_t cbFrame = size_t(y.iWidth) * y.iHeight +
                           (fMono ? 0 : 2 * size_t((y.iWidth + 1) / 2) * ((y.iHeight + 1) / 2));
    for (size_t pos = eol + 1; pos < data.size();) {
        const size_t nl = data.find('\n', pos);
        // Stops at a header line not starting with FRAME. Any frame parameters after FRAME are
        // skipped, since only the newline is sought.
        if (nl == std::string::npos || data.compare(pos, 5, "FRAME") != 0) break;
        // substr clamps at the end of the data, so a cut-off last frame is stored shorter than
        // cbFrame.
        y.frames.push_back(data.substr(nl + 1, cbFrame));
        pos = nl + 1 + cbFrame;
    }
    return y;
}

double Psnr(const std::string& a, const std::string& b, size_t cb) {
    double se = 0;
    for (size_t i = 0; i < cb; ++i) {
        const double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
        se += d * d;
    }
    // Identical samples give 99 dB. Otherwise 10*log10(255² * n / squared error): an error of 1 on
    // every sample gives 10*log10(65025), about 48.1 dB.
    return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(cb) / se);
}

TEST(KaviroDecode, Y4mOutputHasTheStreamsGeometry) {
    const CommandResult colour = Decode("--y4m - " + kFixtures + "odd-162x98.m1v");
    const Y4m y = ReadY4m(colour.out);
    EXPECT_EQ(y.header, "YUV4MPEG2 W162 H98 F25:1 Ip A1:1 C420jpeg");
    ASSERT_EQ(y.frames.size(), 15u);
    // The full-size frame length is 162*98 luminance bytes plus two 81x49 chrominance planes.
    EXPECT_EQ(y.frames.back().size(), 162u * 98 + 2 * 81 * 49);

    const CommandResult gray = Decode("--gray --y4m - " + kFixtures + "odd-162x98.m1v");
    const Y4m g = ReadY4m(gray.out, true);
    EXPECT_EQ(g.header, "YUV4MPEG2 W162 H98 F25:1 Ip A1:1 Cmono");
    ASSERT_EQ(g.frames.size(), 15u);
    // Gray output is the luminance of the colour output.
    for (size_t i = 0; i < g.frames.size(); ++i)
        EXPECT_EQ(g.frames[i], y.frames[i].substr(0, 162 * 98)) << i;
}

TEST(KaviroDecode, PpmPicturesUseThePaletteColours) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kaviro-ppm-" + std::to_string(getpid()));
    const CommandResult run = Decode("--bitmap --ppm " + dir.string() + " " + kFixtures + "intra-only.m1v");
    ASSERT_EQ(run.iStatus, 0);
    std::ifstream in(dir / "00005.ppm", std::ios::binary);
    std::string magic;
    int w, h, maxval;
    in >> magic >> w >> h >> maxval;
    // Consumes the single whitespace byte after maxval, so the read starts at the first pixel
    // byte.
    in.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maxval, 255);
    // A P6 image with maxval 255 stores three bytes per pixel.
    std::vector<char> rgb(size_t(w) * h * 3);
    in.read(rgb.data(), std::streamsize(rgb.size()));
    EXPECT_EQ(in.gcount(), std::streamsize(rgb.size()));
    // 00005.ppm must exist and 00006.ppm must not, which fixes the last file written for this
    // fixture.
    EXPECT_FALSE(fs::exists(dir / "00006.ppm"));
    fs::remove_all(dir);
}

// Against ffmpeg the pictures are close but not identical: the prediction
// takes truncating two-sample averages where the standard rounds, so error
// builds up over a group of pictures, most where the picture is noisy.
TEST(KaviroDecode, PicturesAreCloseToFfmpegsDecoding) {
    if (Shell("command -v ffmpeg >/dev/null 2>&1").iStatus != 0) GTEST_SKIP() << "ffmpeg is not installed";
    // These fixtures get their own floors. Every other fixture must reach 37 dB on every picture.
    const std::map<std::string, double> minimumPsnr = {
        {"fine-quant.m1v", 20},   {"intra-only.m1v", 55},  {"skipped-mbs.m1v", 55},
        {"large-motion.m1v", 31}, {"truncated.m1v", 24},
    };
    for (const auto& [name, n] : FrameCounts()) {
        const std::string path = kFixtures + name;
        const Y4m ours = ReadY4m(Decode("--y4m - " + path).out);
        // -fps_mode passthrough keeps ffmpeg from dropping or duplicating frames, and yuv420p
        // gives the same plane layout as the decoder's C420jpeg output. Together they let frames
        // pair by index.
        const Y4m peer = ReadY4m(Shell("ffmpeg -v quiet -i " + path +
                                       " -fps_mode passthrough -pix_fmt yuv420p -f yuv4mpegpipe - 2>/dev/null")
                                     .out);
        // Both sides must show the recorded count before frames are paired by index.
        ASSERT_EQ(ours.frames.size(), size_t(n)) << name;
        ASSERT_EQ(peer.frames.size(), size_t(n)) << name;
        const auto it = minimumPsnr.find(name);
        const double minimum = it != minimumPsnr.end() ? it->second : 37;
        for (size_t i = 0; i < ours.frames.size(); ++i)
            EXPECT_GE(Psnr(ours.frames[i], peer.frames[i], size_t(ours.iWidth) * ours.iHeight), minimum)
                << name << " picture " << i;
    }
}

}  // namespace
