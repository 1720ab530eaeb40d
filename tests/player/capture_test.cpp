// Frame capture: the picture as shown, saved as an 8-bit bitmap file or put
// on the clipboard, on the memory-bitmap path and through DIVE; the name the
// save dialog proposes; what a failed save leaves; the conditions of the
// two commands.

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_dialog.h"
#include "output/convert.h"
#include "shell/capture.h"
#include "tests/file_size_limit.h"
#include "tests/gui/dive_test_support.h"
#include "tests/player/player_window.h"

namespace {

using namespace player_test;
namespace fs = std::filesystem;

// The save dialog as a user answers it: each time it opens, what it shows
// is noted and the name chosen (or cancel).
struct SaveDialogUser {
    // The full path the dialog answers with; left empty, Answer cancels instead, so a test can
    // also catch any dialog that opens when none should.
    std::string strChoice;  // empty: cancel
    std::vector<FileDialogView> views;

    // Registers this object as the responder's context, so every file dialog opened while it lives
    // is answered by Answer below.
    SaveDialogUser() { SetFileDialogResponder(&SaveDialogUser::Answer, this); }
    // Unregisters on destruction so that a dialog opened later never calls into a destroyed
    // object.
    ~SaveDialogUser() { SetFileDialogResponder(nullptr, nullptr); }
    // Copying is refused because the registered responder holds this exact address.
    SaveDialogUser(const SaveDialogUser&) = delete;
    SaveDialogUser& operator=(const SaveDialogUser&) = delete;

    // Notes each dialog's view and then answers it: DID_CANCEL with nothing chosen when strChoice
    // is empty, otherwise DID_OK with strChoice as the one chosen name.
    static ULONG Answer(void* pContext, const FileDialogView& view, std::vector<std::string>* pastrChosen) {
        auto* pUser = static_cast<SaveDialogUser*>(pContext);
        pUser->views.push_back(view);
        // The stored copy must not keep this pointer, since the tests read the views after the
        // dialog has closed.
        pUser->views.back().pfild = nullptr;  // gone once the dialog is
        if (pUser->strChoice.empty()) return DID_CANCEL;
        pastrChosen->push_back(pUser->strChoice);
        return DID_OK;
    }
};

// A folder of its own for each test.
struct TempFolder {
    fs::path path;
    TempFolder() {
        char achTemplate[] = "/tmp/kaviro-capture-XXXXXX";
        // mkdtemp replaces the XXXXXX in achTemplate in place and returns it, or nullptr on
        // failure; the fixed fallback name keeps path usable so that the test's own checks report
        // the trouble.
        const char* psz = mkdtemp(achTemplate);
        path = psz != nullptr ? psz : "/tmp/kaviro-capture-failed";
    }
    ~TempFolder() {
        std::error_code ec;
        // Owner permissions are added back first so that removal is not blocked by rights taken
        // from the folder; errors go to ec, so the destructor never throws.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    // The names directly in the folder; directory_iterator gives them in no set order, so callers
    // comparing more than one name sort first.
    std::vector<std::string> Names() const {
        std::vector<std::string> astr;
        for (const auto& entry : fs::directory_iterator(path)) astr.push_back(entry.path().filename().string());
        return astr;
    }
};

std::vector<uint8_t> ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads every byte up to end of file; a file that could not be opened gives an empty vector,
    // which makes the callers' size checks fail rather than crash.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads cb bytes at i as a little-endian unsigned number, starting from the highest byte and
// shifting each lower one in: bytes 01 02 with cb 2 give 0x0201.
uint32_t Le(const std::vector<uint8_t>& ab, size_t i, int cb) {
    uint32_t ul = 0;
    for (int k = cb - 1; k >= 0; --k) ul = ul << 8 | ab[i + size_t(k)];
    return ul;
}

std::string LastBitmap() {
    char ach[CCHMAXPATH] = {};
    // The stored name of the last saved bitmap, or "" when the profile holds no such entry.
    PrfQueryProfileString(hini, "KAVIRO", "LastBitmap", "", ach, sizeof ach);
    return ach;
}

// The picture area as it stands on the screen, 0x00RRGGBB, top row first.
std::vector<uint32_t> ShownPels() {
    std::vector<uint32_t> aul(size_t(cxPicture) * size_t(cyPicture));
    // EXPECT rather than ASSERT keeps the helper returning a vector; on failure the zeros it holds
    // then fail the caller's comparison too.
    EXPECT_TRUE(CaptureWindowPixels(hwndClient, cxPicture, cyPicture, aul.data()));
    return aul;
}

// The pels of a saved bitmap file through its colour table, top row first.
std::vector<uint32_t> FilePels(const std::vector<uint8_t>& ab) {
    // Width and height come from the file's own header at offsets 18 and 22, so the picture is
    // decoded at the size the file claims.
    const LONG cx = LONG(Le(ab, 18, 4)), cy = LONG(Le(ab, 22, 4));
    // Each 8-bit row is padded to a multiple of 4 bytes: cx 161 gives (1288 + 31) / 32 = 41 words,
    // that is 164 bytes.
    const size_t cbRow = size_t(((cx * 8 + 31) / 32) * 4);
    std::vector<uint32_t> aul(size_t(cx) * size_t(cy));
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x) {
            // Rows are stored bottom first, so screen row y is file row cy - 1 - y.
            const uint8_t b = ab[CAPTURE_BITS_OFFSET + size_t(cy - 1 - y) * cbRow + size_t(x)];
            // Only 3 bytes of the 4-byte colour-table entry are read, so the pel comes out as
            // 0x00RRGGBB, in the same form ShownPels uses.
            aul[size_t(y) * size_t(cx) + size_t(x)] = Le(ab, CAPTURE_HEADER_BYTES + 4 * size_t(b), 3);
        }
    return aul;
}

std::vector<uint32_t> ImagePels(const QImage& image) {
    // Converting to RGB32 first gives every clipboard image, whatever its format, the same pel
    // layout.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<uint32_t> aul;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) aul.push_back(rgb.pixel(x, y) & 0xFFFFFF);
    return aul;
}

class Capture : public PlayerTest {
  protected:
    TempFolder folder;

    // Opens a fixture, gives the picture area the size cx x cy and shows
    // one more picture (through DIVE the first one comes with a step).
    void OpenAt(const char* pszMovie, LONG cx, LONG cy) {
        ASSERT_EQ(OpenList({pszMovie}), 0);
        ASSERT_TRUE(Settle());
        SizeClient(cx, cy);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(cxPicture, cx);
        ASSERT_EQ(cyPicture, cy);
        ASSERT_TRUE(ShowNextPicture());
        ASSERT_TRUE(Settle());
        ASSERT_TRUE(fBufferHoldsPicture);
        // Tones from opening and stepping are dropped, so a test's tone check sees only what its
        // own command played.
        aTones.clear();
    }

    // Saves the picture as pszName in the test's folder; the file's bytes.
    std::vector<uint8_t> SaveAs(const char* pszName) {
        SaveDialogUser user;
        user.strChoice = (folder.path / pszName).string();
        // The command opens the save dialog, which SaveDialogUser answers with the chosen path;
        // the file is then read back from disk.
        HandleCommand(IDM_SAVEBITMAP, 0);
        // Exactly one dialog per save, so the command must neither skip the dialog nor open it
        // twice.
        EXPECT_EQ(user.views.size(), 1u);
        return ReadWholeFile(folder.path / pszName);
    }
};

TEST_F(Capture, SavedFileIsThePictureAsShownAtItsShownSize) {
    // The sample's 352 x 240 gives the first two cases their sizes: the full size and exactly half
    // of it.
    const std::string strSample = std::string(KAVIRO_SOURCE_DIR) + "/samples/kaviro-sample.m1v";  // 352 x 240
    struct Case {
        std::string strMovie;
        LONG cx, cy;
        size_t cbRow;
        size_t cbFile;
    };
    // cbFile is 1102 header bytes plus cy rows of cbRow: 352 x 240 gives 1102 + 240 * 352 = 85582,
    // and 176 x 120 gives 1102 + 120 * 176 = 22222.
    const Case cases[] = {
        {strSample, 352, 240, 352, 85582},                    // normal size
        {strSample, 176, 120, 176, 22222},                    // half size
        {"intra-only.m1v", 352, 288, 352, 1102 + 288 * 352},  // double size
        {"intra-only.m1v", 161, 100, 164, 1102 + 100 * 164},  // a resized window
        {"odd-162x98.m1v", 162, 98, 164, 1102 + 98 * 164},    // an odd movie
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strMovie + " at " + std::to_string(c.cx) + "x" + std::to_string(c.cy));
        OpenAt(c.strMovie.c_str(), c.cx, c.cy);
        // Display contents, stream, picture count and the shown pels are taken before the save, so
        // the checks afterwards can show that saving changed none of them.
        const std::vector<BYTE> abDisplayBefore = DisplayBits();
        const VideoStream* pStreamBefore = pMovieStream;
        const int cShownBefore = cPicturesShown;
        const std::vector<uint32_t> aulShown = ShownPels();
        // Message boxes from opening are cleared, so any box found afterwards came from the save.
        boxes.boxes.clear();

        const std::vector<uint8_t> ab = SaveAs("picture.BMP");
        // A wrong size would make the byte offsets below read past the data, so this check is
        // fatal.
        ASSERT_EQ(ab.size(), c.cbFile);
        // The header, field by field.
        const struct {
            size_t iOffset;
            int cb;
            uint32_t ul;
        } fields[] = {
            {0, 2, 0x4D42},      {2, 4, uint32_t(c.cbFile)}, {6, 2, 0},   {8, 2, 0},    {10, 4, 1102},
            {14, 4, 64},         {18, 4, uint32_t(c.cx)},    {22, 4, uint32_t(c.cy)},   {26, 2, 1},
            {28, 2, 8},          {30, 4, 0},                 {34, 4, 0},  {38, 4, 0},   {42, 4, 0},
            {46, 4, 256},        {50, 4, 256},               {54, 2, 0},  {56, 2, 0},   {58, 2, 0},
            {60, 2, 0},          {62, 4, 0},                 {66, 4, 0},  {70, 4, 0},   {74, 4, 0x12345678},
        };
        // 1102 follows from these fields: a 14-byte start, the 64-byte header whose size sits at
        // offset 14, then 256 four-byte colour entries from offset 78, and 78 + 1024 = 1102.
        for (const auto& f : fields) EXPECT_EQ(Le(ab, f.iOffset, f.cb), f.ul) << "field at offset " << f.iOffset;
        // The colour table: the palette, then entries no pel uses.
        for (int i = 0; i < 256; ++i) {
            // Colour entries start right after the 14 + 64 header bytes, at offset 78.
            const uint32_t ulEntry = Le(ab, 78 + 4 * size_t(i), 4);
            EXPECT_EQ(ulEntry, i < iPaletteSize ? aulPalette[i] : 0u) << "colour " << i;
        }
        // Rows padded with zeros to a multiple of 4 bytes, the bottom row
        // first: the pels are those of the picture area.
        for (LONG y = 0; y < c.cy; ++y)
            for (size_t x = size_t(c.cx); x < c.cbRow; ++x)
                ASSERT_EQ(ab[1102 + size_t(y) * c.cbRow + x], 0) << "padding of row " << y;
        // The file decoded through its own colour table must give exactly the pels read from the
        // screen.
        EXPECT_EQ(FilePels(ab), aulShown);
        std::vector<uint32_t> aulColours = aulShown;
        std::sort(aulColours.begin(), aulColours.end());
        // More than 8 distinct colours rules out a match that holds only because screen and file
        // are both blank.
        EXPECT_GT(std::unique(aulColours.begin(), aulColours.end()) - aulColours.begin(), 8) << "a blank picture";

        // Nothing else changed; the success tone and the name kept.
        EXPECT_EQ(DisplayBits(), abDisplayBefore);
        EXPECT_EQ(pMovieStream, pStreamBefore);
        EXPECT_EQ(cPicturesShown, cShownBefore);
        EXPECT_EQ(fPlaying, 0);
        // One success tone and nothing more.
        EXPECT_EQ(aTones, (std::vector<std::pair<ULONG, ULONG>>{{2000, 100}}));
        // The saved path becomes the stored last bitmap, which the next save dialog proposes from.
        EXPECT_EQ(LastBitmap(), (folder.path / "picture.BMP").string());
        EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].strText);
        // No temporary or extra file is left beside the saved one.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"picture.BMP"});
    }
}

TEST_F(Capture, ClipboardGetsThePictureAsShown) {
    // 250 x 170 is not the movie's 176 x 144, so the clipboard must take the scaled picture area,
    // not the decoded picture.
    OpenAt("ibbp-176x144.m1v", 250, 170);
    ASSERT_TRUE(ShowNextPicture());
    ASSERT_TRUE(Settle());
    aTones.clear();
    QGuiApplication::clipboard()->clear();
    // It cancels any dialog; the clipboard command must open none, which the empty views prove.
    SaveDialogUser user;
    HandleCommand(IDM_CLIPBOARD, 0);
    const QImage image = QGuiApplication::clipboard()->image();
    ASSERT_EQ(image.width(), 250);
    ASSERT_EQ(image.height(), 170);
    EXPECT_EQ(ImagePels(image), ShownPels());
    EXPECT_EQ(aTones, (std::vector<std::pair<ULONG, ULONG>>{{2000, 100}}));
    EXPECT_TRUE(user.views.empty());
    EXPECT_TRUE(boxes.boxes.empty());
}

// ProposeBitmapName takes the stored last name and the number of pictures shown and returns the
// name the save dialog proposes.
TEST(CaptureNames, TheLastBitmapIsNumberedByPicture) {
    struct Case {
        const char* pszLast;
        int cPictures;
        const char* pszProposed;
    };
    // Trailing digits of the name part are swapped for the picture count (CLIP12 with 57 gives
    // CLIP57), except when the name is all digits, which is kept whole, and the extension always
    // becomes .BMP.
    const Case cases[] = {
        {"/pics/CLIP12.BMP", 57, "/pics/CLIP57.BMP"},   // trailing digits replaced
        {"/pics/CLIP.BMP", 57, "/pics/CLIP57.BMP"},
        {"/pics/42.BMP", 57, "/pics/4257.BMP"},         // a name of digits kept whole
        {"", 57, "*.BMP"},                              // nothing stored
        {"/pics/WAVE", 3, "/pics/WAVE3.BMP"},           // no extension
        {"/pics2/a.b7.bmp", 8, "/pics2/a.b8.BMP"},      // only the last dot ends the name
        {"/pics/.BMP", 5, "/pics/5.BMP"},
        {"CLIP9.BMP", 10, "CLIP10.BMP"},                // no folder
        {"/p.q/CLIP", 1, "/p.q/CLIP1.BMP"},             // a dot in the folder only
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProposeBitmapName(c.pszLast, c.cPictures), c.pszProposed) << c.pszLast;
}

TEST_F(Capture, SaveDialogProposesTheNumberedNameAndCancelWritesNothing) {
    OpenAt("intra-only.m1v", 176, 144);
    // Four more pictures bring the count to 6, which then replaces the 12 of CLIP12.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(ShowNextPicture());
    ASSERT_TRUE(Settle());
    const std::string strLast = (folder.path / "CLIP12.BMP").string();
    ASSERT_TRUE(PrfWriteProfileString(hini, "KAVIRO", "LastBitmap", strLast.c_str()));
    aTones.clear();

    SaveDialogUser user;  // cancels
    // Two opens, both cancelled, show that a cancel neither changes the proposal nor leaves state
    // behind for the next open.
    HandleCommand(IDM_SAVEBITMAP, 0);
    HandleCommand(IDM_SAVEBITMAP, 0);
    ASSERT_EQ(user.views.size(), 2u);
    for (const FileDialogView& view : user.views) {
        EXPECT_EQ(view.strTitle, "Save file as:");
        EXPECT_EQ(view.strOKButton, "~Save");
        EXPECT_TRUE(view.fSave);
        // The stored path is split: its folder becomes the dialog's directory and the numbered
        // name its file name.
        EXPECT_EQ(view.strDirectory, folder.path.string());
        EXPECT_EQ(view.strFileName, "CLIP6.BMP");
    }
    EXPECT_EQ(cPicturesShown, 6);
    EXPECT_TRUE(folder.Names().empty());
    EXPECT_EQ(LastBitmap(), strLast);
    EXPECT_TRUE(aTones.empty());
    EXPECT_TRUE(boxes.boxes.empty());

    // Without a stored name the dialog offers every bitmap of the current
    // folder.
    PrfWriteProfileString(hini, "KAVIRO", "LastBitmap", nullptr);
    HandleCommand(IDM_SAVEBITMAP, 0);
    ASSERT_EQ(user.views.size(), 3u);
    EXPECT_EQ(user.views[2].strFileName, "");
    EXPECT_EQ(user.views[2].strFilter, "Files (*.BMP)");
}

TEST_F(Capture, AFailedSaveLeavesNothingUnderTheNameAndSaysSo) {
    OpenAt("intra-only.m1v", 176, 144);
    const std::string strLast = (folder.path / "KEEP.BMP").string();
    // sub is an existing folder chosen as the file name, notafolder is a plain file used as a
    // folder, and sub/old.BMP is the file whose contents must survive a failed overwrite.
    fs::create_directory(folder.path / "sub");
    std::ofstream(folder.path / "notafolder") << "x";
    std::ofstream(folder.path / "sub" / "old.BMP") << "the old picture";
    ASSERT_TRUE(PrfWriteProfileString(hini, "KAVIRO", "LastBitmap", strLast.c_str()));
    struct Case {
        std::string strChoice;
        bool fLimitFileSize;
        std::string strMessage;
    };
    const std::string strMissing = (folder.path / "missing" / "a.BMP").string();
    const std::string strUnderFile = (folder.path / "notafolder" / "a.BMP").string();
    const std::string strOld = (folder.path / "sub" / "old.BMP").string();
    // The first three cases cannot open their target, and the fourth opens it but runs out of room
    // while writing; each reports its own message.
    const Case cases[] = {
        {strMissing, false, "Couldn't open bitmap file " + strMissing},
        {strUnderFile, false, "Couldn't open bitmap file " + strUnderFile},
        {(folder.path / "sub").string(), false, "Couldn't open bitmap file " + (folder.path / "sub").string()},
        // The disk takes only the first 1000 bytes: the old file stays.
        {strOld, true, "Couldn't write bitmap file " + strOld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strChoice);
        boxes.boxes.clear();
        aTones.clear();
        SaveDialogUser user;
        user.strChoice = c.strChoice;
        // The limit lives in an optional so it covers only the command and is lifted by reset
        // before the checks read files.
        std::optional<FileSizeLimit> limit;
        if (c.fLimitFileSize) {
            limit.emplace(1000);
            // The limit applies only when fSet is true, so a failure here keeps the case from
            // testing nothing.
            ASSERT_TRUE(limit->fSet);
        }
        HandleCommand(IDM_SAVEBITMAP, 0);
        limit.reset();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].strText, c.strMessage);
        EXPECT_EQ(boxes.boxes[0].strTitle, "KAVIRO Error");
        EXPECT_TRUE(aTones.empty());
        // On failure the stored last bitmap keeps its earlier value and no success tone is played.
        EXPECT_EQ(LastBitmap(), strLast);
        std::vector<std::string> astrNames = folder.Names();
        std::sort(astrNames.begin(), astrNames.end());
        // Sorted, because Names gives them in no set order; no stray file, such as a part-written
        // one, may appear.
        EXPECT_EQ(astrNames, (std::vector<std::string>{"notafolder", "sub"}));
        std::vector<std::string> astrSub;
        for (const auto& entry : fs::directory_iterator(folder.path / "sub"))
            astrSub.push_back(entry.path().filename().string());
        EXPECT_EQ(astrSub, std::vector<std::string>{"old.BMP"});
        const std::vector<uint8_t> abOld = ReadWholeFile(strOld);
        EXPECT_EQ(std::string(abOld.begin(), abOld.end()), "the old picture");
    }
}

TEST_F(Capture, CommandsAreRefusedWithoutAStoppedMovie) {
    QImage imageSentinel(3, 2, QImage::Format_RGB32);
    imageSentinel.fill(0x123456);
    // Two states where capture must be refused: no movie at all, and a movie playing.
    for (const bool fPlayingCase : {false, true}) {
        for (const USHORT id : {IDM_CLIPBOARD, IDM_SAVEBITMAP}) {
            SCOPED_TRACE(std::string(fPlayingCase ? "playing, " : "no movie, ") + std::to_string(id));
            // Each round stops play and forgets the movie first, so no state carries over from the
            // round before.
            fPlaying = 0;
            ASSERT_TRUE(Settle());
            ForgetMovie();
            ASSERT_TRUE(Settle());
            if (fPlayingCase) {
                ASSERT_EQ(OpenList({"ippp.m1v"}), 0);
                ASSERT_TRUE(Settle());
                HandleCommand(IDM_PLAY, 0);
            }
            // Decoder access is held during the command and released after it, and the command
            // must still refuse, not wait.
            ASSERT_TRUE(BeginDecoderAccess());
            // A known image put on the clipboard beforehand shows that a refused command leaves
            // the clipboard alone.
            QGuiApplication::clipboard()->setImage(imageSentinel);
            aTones.clear();
            SaveDialogUser user;
            user.strChoice = (folder.path / "x.BMP").string();
            HandleCommand(id, 0);
            EndDecoderAccess();
            // A refusal plays this tone instead of the success tone, opens no dialog, writes no
            // file and shows no box.
            EXPECT_EQ(aTones, (std::vector<std::pair<ULONG, ULONG>>{{100, 250}}));
            EXPECT_TRUE(user.views.empty());
            EXPECT_EQ(ImagePels(QGuiApplication::clipboard()->image()), ImagePels(imageSentinel));
            EXPECT_TRUE(folder.Names().empty());
            EXPECT_TRUE(boxes.boxes.empty());
        }
    }
}

// Through DIVE: the file holds the picture in the form the memory-bitmap
// path shows it, and the clipboard the true-colour picture DIVE shows.
class CaptureThroughDive : public Capture {
  protected:
    void SetUp() override {
        Capture::SetUp();
        // DIVE is bound and opened once per process, shown by the static flag; later tests reuse
        // that instance.
        if (!fDiveBound) {
            ASSERT_EQ(BindDiveFrom(ProgramDirectory()), 0);
            OpenDiveInstance();
            fDiveBound = true;
        }
        ASSERT_TRUE(fDiveAvailable);
    }
    void TearDown() override {
        // Forgets the movie and goes back to the memory-bitmap path with tables to match, so tests
        // after this one see the usual output.
        ForgetMovie();
        Settle();
        fUseDive = 0;
        SetUpColorTables();
        Capture::TearDown();
    }
    // Sets the three mode values together, then rebuilds the colour tables so they match the new
    // mode.
    static void UseDive(bool fDive, bool fGray) {
        fUseDive = fDive;
        fColor = !fGray;
        iOutputMode = fGray ? OUTPUT_GRAY : OUTPUT_COLOR;
        SetUpColorTables();
    }
    static inline bool fDiveBound = false;
};

// The DIVE image buffer's picture in the memory-bitmap path's form at its
// own size: 8-bit rows, the bottom row first.
std::vector<uint8_t> DiveBufferAsBitmapRows(int w, int h) {
    // The buffer and the planes read depend on the output mode in force, as UseDive set it.
    const bool fColor = iOutputMode == OUTPUT_COLOR;
    const uint32_t ulBuffer = fColor ? ulColorBuffer : ulGrayBuffer;
    uint8_t* pb = nullptr;
    uint32_t cbLine = 0, cLines = 0;
    EXPECT_EQ(pfnDiveBeginImageBufferAccess(hDive, ulBuffer, &pb, &cbLine, &cLines), DIVE_SUCCESS);
    // The first plane is read with a stride of w, so the line length must be exactly w.
    EXPECT_EQ(cbLine, uint32_t(w));
    std::vector<uint8_t> abRows(size_t(BitmapRowBytes(w)) * size_t(h), 0);
    // The plane after the w x h first one; the next starts (w / 2) x (h / 2) bytes further on, and
    // in gray mode neither is passed.
    const uint8_t* pbCr = pb + size_t(w) * size_t(h);
    ConvertPlanesToBitmapRows(pb, fColor ? pbCr : nullptr, fColor ? pbCr + size_t(w / 2) * size_t(h / 2) : nullptr,
                              w, h, abRows.data(), BitmapRowBytes(w));
    // Access is ended before returning, so the buffer is not left held for the save that follows.
    pfnDiveEndImageBufferAccess(hDive, ulBuffer);
    return abRows;
}

TEST_F(CaptureThroughDive, FileHoldsThePictureInTheBitmapPathsFormScaledAsShown) {
    for (const bool fGray : {false, true}) {
        SCOPED_TRACE(fGray ? "gray" : "colour");
        UseDive(true, fGray);
        OpenAt("ibbp-176x144.m1v", 301, 203);
        boxes.boxes.clear();
        const int w = pMovieStream->iWidth, h = pMovieStream->iHeight;
        const std::vector<uint8_t> abRows = DiveBufferAsBitmapRows(w, h);
        const std::vector<uint8_t> ab = SaveAs("dive.BMP");
        // 301 pels padded to a multiple of 4 give 304 bytes per row.
        const size_t cbRow = 304;
        ASSERT_EQ(ab.size(), 1102 + 203 * cbRow);
        EXPECT_EQ(Le(ab, 18, 4), 301u);
        EXPECT_EQ(Le(ab, 22, 4), 203u);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(Le(ab, 78 + 4 * size_t(i), 4), i < iPaletteSize ? aulPalette[i] : 0u) << "colour " << i;
        // Target pel t of n takes source pel (2t + 1) m / 2n, counted from
        // the lower-left corner, as the memory-bitmap path scales.
        size_t cWrong = 0;
        std::vector<bool> afUsed(256, false);
        for (int y = 0; y < 203; ++y)
            for (int x = 0; x < 301; ++x) {
                // Both file rows and abRows run bottom first, so y maps directly: with h 144, y 0
                // takes (1 * 144) / 406 = 0 and y 202 takes (405 * 144) / 406 = 143; with w 176, x
                // 300 takes (601 * 176) / 602 = 175.
                const int ySource = (2 * y + 1) * h / (2 * 203), xSource = (2 * x + 1) * w / (2 * 301);
                const uint8_t b = ab[1102 + size_t(y) * cbRow + size_t(x)];
                afUsed[b] = true;
                // Mismatches are counted, not asserted one by one, so a wrong picture gives one
                // failure instead of thousands.
                cWrong += b != abRows[size_t(ySource) * size_t(BitmapRowBytes(w)) + size_t(xSource)];
            }
        EXPECT_EQ(cWrong, 0u);
        // More than 8 colour-table entries must be used, ruling out a blank picture that happens
        // to match.
        EXPECT_GT(std::count(afUsed.begin(), afUsed.end(), true), 8);
        EXPECT_EQ(aTones, (std::vector<std::pair<ULONG, ULONG>>{{2000, 100}}));
        EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].strText);
        // The movie is forgotten before the next mode, so the next OpenAt starts afresh.
        ForgetMovie();
        ASSERT_TRUE(Settle());
    }
}

TEST_F(CaptureThroughDive, ClipboardGetsTheTrueColourPictureDiveShows) {
    for (const bool fGray : {false, true}) {
        SCOPED_TRACE(fGray ? "gray" : "colour");
        UseDive(true, fGray);
        OpenAt("ibbp-176x144.m1v", 263, 150);
        // The blitter draws the whole picture area.
        SetUpBlitter(hwndClient, FALSE);
        ASSERT_TRUE(ShowNextPicture());
        ASSERT_TRUE(Settle());
        aTones.clear();
        QGuiApplication::clipboard()->clear();
        HandleCommand(IDM_CLIPBOARD, 0);
        const QImage image = QGuiApplication::clipboard()->image();
        ASSERT_EQ(image.width(), 263);
        ASSERT_EQ(image.height(), 150);
        // EXPECT_TRUE on == instead of EXPECT_EQ avoids printing two whole pel vectors when it
        // fails.
        EXPECT_TRUE(ImagePels(image) == ShownPels());
        EXPECT_EQ(aTones, (std::vector<std::pair<ULONG, ULONG>>{{2000, 100}}));
        EXPECT_TRUE(boxes.boxes.empty());
        ForgetMovie();
        ASSERT_TRUE(Settle());
    }
}

}  // namespace
