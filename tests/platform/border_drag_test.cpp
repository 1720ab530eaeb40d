// A border dragged under a window manager that repeats stale lengths of the
// side the user does not move: the proposals turned into changes of the
// sides the user moves, as a frame that keeps a ratio of 2 : 1 sees them.
#include "platform/qt/border_drag.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Step {
    QSize sizeProposed;
    bool fButtonDown;
    QSize sizeWanted;  // the frame's size after the program's answer
};

// The ratio rule of a frame twice as wide as high: a changed width drives
// the height, otherwise the height drives the width.
QSize TwoToOne(QSize size, int cxLast) {
    return size.width() != cxLast ? QSize(size.width(), size.width() / 2) : QSize(size.height() * 2, size.height());
}

// Runs the steps as the window layer does: each proposal through the drag
// and the frame's rule; a size that differs from the proposal is placed.
void RunDrag(const char* pszName, QSize sizeStart, const std::vector<Step>& aSteps, bool fKeepRatio = true) {
    BorderDrag drag;
    QSize sizeNow = sizeStart;
    int cxLast = sizeStart.width();
    for (size_t i = 0; i < aSteps.size(); ++i) {
        const Step& step = aSteps[i];
        QSize size = drag.Proposal(sizeNow, step.sizeProposed, step.fButtonDown);
        if (fKeepRatio) size = TwoToOne(size, cxLast);
        cxLast = size.width();
        if (size != step.sizeProposed) drag.NotePlaced(size);
        sizeNow = size;
        EXPECT_EQ(sizeNow, step.sizeWanted) << pszName << ", step " << i;
    }
}

TEST(BorderDrag, TheSidesTheUserMovesDriveTheSizeWhateverTheWindowManagerRepeats) {
    // The bottom border: the window manager proposes the width the drag
    // began with, once the width the program gave it, and on release its
    // last proposal again; back up, the window follows.
    RunDrag("bottom", {400, 200},
            {{{400, 220}, true, {440, 220}},
             {{400, 240}, true, {480, 240}},
             {{440, 260}, true, {520, 260}},
             {{400, 230}, true, {460, 230}},
             {{400, 230}, false, {460, 230}}});
    // The right border: the height the drag began with is repeated; a width
    // seen before, once the user moves the width, is the user's.
    RunDrag("right", {400, 200},
            {{{420, 200}, true, {420, 210}},
             {{460, 200}, true, {460, 230}},
             {{420, 230}, true, {420, 210}},
             {{420, 200}, false, {420, 210}}});
    // The top border, with the window manager proposing the program's width.
    RunDrag("top", {400, 200},
            {{{400, 180}, true, {360, 180}}, {{360, 170}, true, {340, 170}}, {{360, 170}, false, {340, 170}}});
    // A corner: both sides move, and the width drives as the rule says.
    RunDrag("corner", {400, 200},
            {{{440, 230}, true, {440, 220}}, {{480, 250}, true, {480, 240}}, {{480, 250}, false, {480, 240}}});
    // On release the window manager proposes its own idea of the corner;
    // the drag's last step stands.
    RunDrag("corner, released", {400, 200},
            {{{440, 230}, true, {440, 220}}, {{480, 250}, true, {480, 240}}, {{480, 252}, false, {480, 240}}});
    // The last step and the release both arrive after the button went up:
    // the release's proposal, with the width the ended drag began with,
    // begins no drag of its own.
    RunDrag("bottom, late step", {400, 200},
            {{{400, 220}, true, {440, 220}}, {{400, 240}, false, {480, 240}}, {{400, 240}, false, {480, 240}}});
    // Without a window manager's drag (no button held) each size is one of
    // its own, measured from the size before it.
    RunDrag("no drag", {400, 200},
            {{{400, 260}, false, {520, 260}}, {{600, 260}, false, {600, 300}}, {{600, 250}, false, {500, 250}}});
}

TEST(BorderDrag, WithoutARuleTheProposalsStandAsTheUserDraggedThem) {
    RunDrag("bottom", {400, 200},
            {{{400, 260}, true, {400, 260}}, {{400, 230}, true, {400, 230}}, {{400, 230}, false, {400, 230}}}, false);
    RunDrag("corner", {400, 200},
            {{{410, 200}, true, {410, 200}}, {{430, 250}, true, {430, 250}}, {{430, 250}, false, {430, 250}}},
            false);
}

TEST(BorderDrag, AProgramsPlaceEndsTheDrag) {
    // A drag that got no proposal after the button went up, then a size
    // command: the next proposal begins a new drag from the new size.
    BorderDrag drag;
    EXPECT_EQ(drag.Proposal({400, 200}, {400, 240}, true), QSize(400, 240));
    drag.NotePlaced({480, 240});
    drag.Forget();
    // The width is new to a fresh drag; to the old one it was its own.
    EXPECT_EQ(drag.Proposal({200, 100}, {480, 100}, true), QSize(480, 100));
    // A drag that ended with the width unmoved: its first width may come
    // once more on release; after a place of the program's it is new.
    BorderDrag dragAgain;
    EXPECT_EQ(dragAgain.Proposal({400, 200}, {400, 240}, false), QSize(400, 240));
    EXPECT_EQ(dragAgain.Proposal({480, 240}, {400, 240}, false), QSize(480, 240));
    dragAgain.Forget();
    EXPECT_EQ(dragAgain.Proposal({480, 240}, {400, 240}, false), QSize(400, 240));
}

}  // namespace
