// The pictures of the toolbar buttons (bitmap resources 301 to 308 and 311
// to 318) and the frame icon (10), drawn here as character art.
//
// Each button picture is 20 x 20 pels of the sixteen classic colours: a
// raised light-gray button face with the symbol in its middle 16 x 16. The
// symbols are drawn once; a greyed picture is made from its lit one (the
// dark pels of the symbol in gray, each with a white shadow below and to the
// right), and the gray film strip from the coloured one.
#include <array>

#include "shell/resources/resources.h"

namespace {

// The sixteen colours and the letters that name them in the art.
constexpr char COLOR_LETTERS[] = "k.drgontpwRGYBMC";
constexpr uint32_t aulButtonColors[16] = {
    0x000000,  // k black
    0xC0C0C0,  // . light gray: the button face
    0x808080,  // d gray
    0x800000,  // r dark red
    0x008000,  // g dark green
    0x808000,  // o olive
    0x000080,  // n navy
    0x008080,  // t teal
    0x800080,  // p purple
    0xFFFFFF,  // w white
    0xFF0000,  // R red
    0x00C000,  // G green
    0xFFFF00,  // Y yellow
    0x0000FF,  // B blue
    0xFF00FF,  // M magenta
    0x00FFFF,  // C cyan
};
constexpr BYTE BLACK = 0, FACE = 1, GRAY = 2, WHITE = 9;

constexpr int SYMBOL_SIDE = 16;
using SymbolArt = const char* const[SYMBOL_SIDE];

// Play: a triangle pointing right.
SymbolArt PLAY = {
    "................",
    "................",
    ".....k..........",
    ".....kk.........",
    ".....kGk........",
    ".....kGGk.......",
    ".....kGGGk......",
    ".....kGGGGk.....",
    ".....kGGGGGk....",
    ".....kGGGGk.....",
    ".....kGGGk......",
    ".....kGGk.......",
    ".....kGk........",
    ".....kk.........",
    ".....k..........",
    "................",
};

// Stop: a square.
SymbolArt STOP = {
    "................",
    "................",
    "................",
    "...kkkkkkkkkk...",
    "...kRRRRRRRRk...",
    "...kRRRRRRRRk...",
    "...kRRRRRRRRk...",
    "...kRRRRRRRRk...",
    "...kRRRRRRRRk...",
    "...kRRRRRRRRk...",
    "...kRRRRRRRRk...",
    "...kRRRRRRRRk...",
    "...kkkkkkkkkk...",
    "................",
    "................",
    "................",
};

// Back to start: a bar and a triangle pointing left.
SymbolArt BACK_TO_START = {
    "................",
    "................",
    "..kkk......k....",
    "..kBk.....kk....",
    "..kBk....kBk....",
    "..kBk...kBBk....",
    "..kBk..kBBBk....",
    "..kBk.kBBBBk....",
    "..kBkkBBBBBk....",
    "..kBk.kBBBBk....",
    "..kBk..kBBBk....",
    "..kBk...kBBk....",
    "..kBk....kBk....",
    "..kBk.....kk....",
    "..kkk......k....",
    "................",
};

// Step: a triangle pointing right and a bar.
SymbolArt STEP = {
    "................",
    "................",
    "....k......kkk..",
    "....kk.....kBk..",
    "....kBk....kBk..",
    "....kBBk...kBk..",
    "....kBBBk..kBk..",
    "....kBBBBk.kBk..",
    "....kBBBBBkkBk..",
    "....kBBBBk.kBk..",
    "....kBBBk..kBk..",
    "....kBBk...kBk..",
    "....kBk....kBk..",
    "....kk.....kBk..",
    "....k......kkk..",
    "................",
};

// Colour: a strip of film with two pictures.
SymbolArt FILM_STRIP = {
    "................",
    "..kkkkkkkkkkkk..",
    "..kwkkkkkkkkwk..",
    "..kkCCCCCCCCkk..",
    "..kwCCCYYCCCwk..",
    "..kkCCCYYCCCkk..",
    "..kwGGGGGGGGwk..",
    "..kkkkkkkkkkkk..",
    "..kwRRRRRRRRwk..",
    "..kkRRRRRRRRkk..",
    "..kwRRRMMRRRwk..",
    "..kkRRRMMRRRkk..",
    "..kwBBBBBBBBwk..",
    "..kkkkkkkkkkkk..",
    "..kwkkkkkkkkwk..",
    "................",
};

// Loop on: an arrow going round.
SymbolArt LOOPING_ARROW = {
    "........k.......",
    ".......ktk......",
    ".......kttk.....",
    ".....kkktttkk...",
    "...kkttttttttk..",
    "..kttttttttttk..",
    "..ktttkktttkk...",
    ".ktttk.kttk.....",
    ".kttk..ktk..kk..",
    ".kttk...k..kttk.",
    ".ktttk....ktttk.",
    "..ktttkkkktttk..",
    "..kttttttttttk..",
    "...kkttttttkk...",
    ".....kkkkkk.....",
    "................",
};

// Loop off: a straight arrow.
SymbolArt STRAIGHT_ARROW = {
    "................",
    "................",
    "................",
    "................",
    "..........k.....",
    "..........kk....",
    "..kkkkkkkkktk...",
    "..kttttttttttk..",
    "..kttttttttttk..",
    "..kkkkkkkkktk...",
    "..........kk....",
    "..........k.....",
    "................",
    "................",
    "................",
    "................",
};

// Copy to the clipboard: a clipboard with a written page.
SymbolArt CLIPBOARD = {
    "................",
    "......kkkk......",
    "..ooookddkoooo..",
    "..okkkkddkkkko..",
    "..okwwwwwwwwko..",
    "..okwkkkkkkwko..",
    "..okwwwwwwwwko..",
    "..okwkkkkkkwko..",
    "..okwwwwwwwwko..",
    "..okwkkkkkwwko..",
    "..okwwwwwwwwko..",
    "..okwkkkkkkwko..",
    "..okwwwwwwwwko..",
    "..okkkkkkkkkko..",
    "..oooooooooooo..",
    "................",
};

// Save the picture: a diskette.
SymbolArt DISKETTE = {
    "................",
    "..kkkkkkkkkkkk..",
    "..kn.wwwwd..nk..",
    "..kn.wwwwd..nk..",
    "..kn.wwwwd..nk..",
    "..kn.......nnk..",
    "..knnnnnnnnnnk..",
    "..knwwwwwwwwnk..",
    "..knwkkkkkkwnk..",
    "..knwwwwwwwwnk..",
    "..knwkkkkkwwnk..",
    "..knwwwwwwwwnk..",
    "..knwwwwwwwwnk..",
    "..kkkkkkkkkkkk..",
    "................",
    "................",
};
constexpr int PICTURE_SIDE = 20;
using Pels = std::array<BYTE, PICTURE_SIDE * PICTURE_SIDE>;

BYTE ColorIndex(char ch) {
    for (BYTE i = 0; i < 16; ++i)
        if (COLOR_LETTERS[i] == ch) return i;
    return FACE;
}

int Luma(BYTE b) {
    const uint32_t ul = aulButtonColors[b];
    return int(299 * ((ul >> 16) & 0xFF) + 587 * ((ul >> 8) & 0xFF) + 114 * (ul & 0xFF)) / 1000;
}

// How a symbol is drawn: as it is, greyed (a button whose command is not
// possible now), or in gray shades (the gray film strip).
enum class Look { LIT, GREYED, GRAY };

BYTE GrayShade(BYTE b) {
    const int iLuma = Luma(b);
    return iLuma < 48 ? BLACK : iLuma < 150 ? GRAY : iLuma < 215 ? FACE : WHITE;
}

Pels DrawButton(const SymbolArt& art, Look look) {
    BYTE abSymbol[SYMBOL_SIDE][SYMBOL_SIDE];
    for (int y = 0; y < SYMBOL_SIDE; ++y)
        for (int x = 0; x < SYMBOL_SIDE; ++x) abSymbol[y][x] = FACE;
    for (int y = 0; y < SYMBOL_SIDE; ++y) {
        for (int x = 0; x < SYMBOL_SIDE; ++x) {
            const BYTE b = ColorIndex(art[y][x]);
            if (look == Look::LIT) {
                abSymbol[y][x] = b;
            } else if (look == Look::GRAY) {
                abSymbol[y][x] = GrayShade(b);
            } else if (b != FACE && Luma(b) < 190) {
                // Light pels of the symbol vanish into the face; dark ones
                // turn gray over a white shadow.
                if (y + 1 < SYMBOL_SIDE && x + 1 < SYMBOL_SIDE && abSymbol[y + 1][x + 1] == FACE)
                    abSymbol[y + 1][x + 1] = WHITE;
                abSymbol[y][x] = GRAY;
            }
        }
    }
    // The raised face: white along the top and left, gray along the bottom
    // and right.
    Pels pels;
    pels.fill(FACE);
    for (int i = 0; i < PICTURE_SIDE; ++i) {
        pels[i] = WHITE;
        pels[size_t(i) * PICTURE_SIDE] = WHITE;
    }
    for (int i = 0; i < PICTURE_SIDE; ++i) {
        pels[size_t(PICTURE_SIDE - 1) * PICTURE_SIDE + i] = GRAY;
        pels[size_t(i) * PICTURE_SIDE + PICTURE_SIDE - 1] = GRAY;
    }
    const int iOffset = (PICTURE_SIDE - SYMBOL_SIDE) / 2;
    for (int y = 0; y < SYMBOL_SIDE; ++y)
        for (int x = 0; x < SYMBOL_SIDE; ++x)
            pels[size_t(y + iOffset) * PICTURE_SIDE + size_t(x + iOffset)] = abSymbol[y][x];
    return pels;
}

struct ButtonPicture {
    ULONG id;
    const SymbolArt* pArt;
    Look look;
};
constexpr ButtonPicture aButtonPictures[] = {
    {301, &PLAY, Look::LIT},           {302, &PLAY, Look::GREYED},
    {303, &STOP, Look::LIT},           {304, &STOP, Look::GREYED},
    {305, &BACK_TO_START, Look::LIT},  {306, &BACK_TO_START, Look::GREYED},
    {307, &STEP, Look::LIT},           {308, &STEP, Look::GREYED},
    {311, &FILM_STRIP, Look::LIT},     {312, &FILM_STRIP, Look::GRAY},
    {313, &LOOPING_ARROW, Look::LIT},  {314, &STRAIGHT_ARROW, Look::LIT},
    {315, &CLIPBOARD, Look::LIT},      {316, &CLIPBOARD, Look::GREYED},
    {317, &DISKETTE, Look::LIT},       {318, &DISKETTE, Look::GREYED},
};
constexpr size_t BUTTON_PICTURE_COUNT = sizeof aButtonPictures / sizeof aButtonPictures[0];

// The frame icon: the film strip at twice its size, the face transparent.
constexpr int ICON_SIDE = 2 * SYMBOL_SIDE;

}  // namespace

void RegisterPictureResources() {
    // Drawn at the first call and kept for the process: the registrations
    // point at them.
    static std::array<Pels, BUTTON_PICTURE_COUNT> aPels;
    static std::array<BitmapTemplate, BUTTON_PICTURE_COUNT> aTemplates;
    static std::array<uint32_t, ICON_SIDE * ICON_SIDE> aulIcon;
    static const IconTemplate icon{ICON_SIDE, ICON_SIDE, aulIcon.data()};
    static bool fDrawn = false;
    if (!fDrawn) {
        fDrawn = true;
        for (size_t i = 0; i < BUTTON_PICTURE_COUNT; ++i) {
            aPels[i] = DrawButton(*aButtonPictures[i].pArt, aButtonPictures[i].look);
            aTemplates[i] = BitmapTemplate{PICTURE_SIDE, PICTURE_SIDE, 16, aulButtonColors, aPels[i].data()};
        }
        for (int y = 0; y < ICON_SIDE; ++y)
            for (int x = 0; x < ICON_SIDE; ++x) {
                const BYTE b = ColorIndex(FILM_STRIP[y / 2][x / 2]);
                aulIcon[size_t(y) * ICON_SIDE + size_t(x)] = b == FACE ? 0 : 0xFF000000u | aulButtonColors[b];
            }
    }
    for (size_t i = 0; i < BUTTON_PICTURE_COUNT; ++i) RegisterBitmapResource(aButtonPictures[i].id, &aTemplates[i]);
    RegisterIconResource(ID_FRAME_RESOURCES, &icon);
}
