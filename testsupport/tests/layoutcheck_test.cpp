// The layout check on small made-up windows: each rule finds its fault and
// leaves the right layout alone.
#include "testsupport/layoutcheck.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace kb::test {
namespace {

// Gives a case its own 400×300 window at the corner of the screen, lets `build` fill or change it
// and returns what the walk reports. Controls made with the window as parent are deleted with it
// when the function returns, so only the texts of the faults outlive it.
QStringList faultsOf(const std::function<void(QWidget *)> &build, const LayoutRules &rules = {})
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("試験"));
    window.resize(400, 300);
    window.move(0, 0);
    // The cases give their sizes in pixels, so captions are measured in one named font and size,
    // not in the desktop's default.
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPointSize(9);
    window.setFont(font);
    // Shown before `build` runs. Qt doesn't show a child that is added to a visible window, so a
    // case has to call show() on its controls; the 日_0 case leaves that out and depends on this
    // order.
    window.show();
    build(&window);
    return layoutFaults(&window, rules);
}

// Places a caption at `r` in the parent's coordinates and leaves it to the parent to delete. A
// label made later lies above its earlier siblings, which the overlap cases rely on.
QLabel *label(QWidget *parent, const char *name, const char *text, const QRect &r)
{
    auto *l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setGeometry(r);
    l->show();
    return l;
}

TEST(LayoutCheck, FindsEachFaultAndPassesTheRightLayout)
{
    struct Case
    {
        const char *what;
        std::function<void(QWidget *)> build;
        QString fault; // the start of the one fault expected after "試験: "; empty: none
    };
    const QList<Case> cases = {
        {"a caption that fits", [](QWidget *w) { label(w, "a", "患者名", QRect(10, 10, 100, 20)); }, {}},
        {"a caption cut at the right", [](QWidget *w) { label(w, "a", "患者名患者名患者名", QRect(10, 10, 40, 20)); },
         QStringLiteral("a: \"患者名患者名患者名\" needs")},
        {"a boxed label keeps an indent",
         [](QWidget *w) {
             QLabel *l = label(w, "a", "患者", QRect(10, 10, 0, 20));
             l->setFrameShape(QFrame::Box);
             // The box frame takes one pixel on each side, so the 2 added here leave exactly the
             // width of the text. Qt also indents the text of a framed label by half the width of
             // an "x", and that is the part that no longer fits.
             l->resize(l->fontMetrics().horizontalAdvance(l->text()) + 2, 20);
         },
         QStringLiteral("a: \"患者\" needs")},
        {"a wrapped caption judged by its lines",
         [](QWidget *w) {
             // At 60 pixels the caption breaks into several lines, too many for a height of 16.
             // The next case changes only the height, to 80, and must pass.
             label(w, "a", "状態記入書（必要な理由）", QRect(10, 10, 60, 16))->setWordWrap(true);
         },
         QStringLiteral("a: \"状態記入書（必要な理由）\" needs")},
        {"a wrapped caption with room for its lines",
         [](QWidget *w) { label(w, "a", "状態記入書（必要な理由）", QRect(10, 10, 60, 80))->setWordWrap(true); }, {}},
        {"a button too narrow",
         [](QWidget *w) {
             auto *b = new QPushButton(QStringLiteral("   同意書   傷病等"), w);
             b->setObjectName(QStringLiteral("b"));
             b->setGeometry(10, 10, 60, 40);
             b->show();
         },
         QStringLiteral("b: \"   同意書   傷病等\" needs")},
        {"a wrapping button high enough for two lines",
         [](QWidget *w) {
             auto *b = new QPushButton(QStringLiteral("   同意書   傷病等"), w);
             // QPushButton has no such property of its own, so this makes a dynamic one. The
             // caption is the one of the case before, now in 70×44 pixels.
             b->setProperty("wordWrap", true);
             b->setGeometry(10, 10, 70, 44);
             b->show();
         },
         {}},
        {"a label over another's text",
         [](QWidget *w) {
             label(w, "要加療期間", "要加療期間", QRect(10, 10, 100, 20));
             // Has the same place as the label before it but is made later, so it lies on top and
             // the fault starts with its name.
             label(w, "自", "自", QRect(10, 10, 100, 20));
         },
         QStringLiteral("自: at 10,10 100×20 lies over the text of 要加療期間")},
        {"boxes of a grid sharing their border",
         [](QWidget *w) {
             (new QLineEdit(w))->setGeometry(10, 10, 50, 20);
             (new QLineEdit(w))->setGeometry(59, 10, 50, 20);
             // The first box ends at column 59 (10 + 50 - 1) and the second begins there, so they
             // overlap by that one column.
             for (QWidget *c : w->findChildren<QLineEdit *>())
                 c->show();
         },
         {}},
        {"a control running across a box's border",
         [](QWidget *w) {
             // The panel covers rows 10 to 49 and the hint rows 45 to 64, so the hint crosses the
             // panel's lower edge.
             label(w, "title", "検索画面", QRect(10, 10, 200, 40))->setFrameShape(QFrame::Panel);
             label(w, "hint", "", QRect(10, 45, 200, 20))->setText(QStringLiteral(" "));
         },
         QStringLiteral("hint: at 10,45 200×20 runs across the border of title")},
        {"a child outside its frame",
         [](QWidget *w) {
             auto *frame = new QGroupBox(w);
             frame->setObjectName(QStringLiteral("Frame"));
             frame->setGeometry(10, 10, 100, 100);
             frame->show();
             auto *e = new QLineEdit(frame);
             e->setObjectName(QStringLiteral("e"));
             // Reaches column 130 of a frame 100 wide; the position counts from the frame, not
             // from the window.
             e->setGeometry(50, 10, 80, 20);
             e->show();
         },
         QStringLiteral("Frame/e: at 50,10 80×20 outside its parent Frame")},
        {"a control made after the window was shown",
         [](QWidget *w) { (new QLabel(QStringLiteral("1"), w))->setObjectName(QStringLiteral("日_0")); },
         QStringLiteral("日_0: never shown")},
        {"a control hidden on purpose", [](QWidget *w) { label(w, "a", "隠す", QRect(10, 10, 100, 20))->hide(); }, {}},
        {"a window taller than the screen with its frame", [](QWidget *w) { w->resize(960, 750); },
         QStringLiteral("QWidget#0: window 976×789 with its frame")},
        {"a window whose title bar is above the screen", [](QWidget *w) { w->move(10, -10); },
         QStringLiteral("QWidget#0: frame at 10,-10: the title bar opens off the screen")},
        {"a window running off the right of the screen",
         [](QWidget *w) {
             // The frame adds 16 to the width and 39 to the height, giving 716×239. From 700 the
             // window would reach 1416.
             w->resize(700, 200);
             w->move(700, 100);
         },
         QStringLiteral("QWidget#0: window 716×239 at 700,100 with its frame runs off the screen")},
    };
    for (const Case &c : cases) {
        const QStringList faults = faultsOf(c.build);
        if (c.fault.isEmpty()) {
            EXPECT_TRUE(faults.isEmpty()) << c.what << ": " << qPrintable(faults.join(u'\n'));
        } else {
            // Stops the test here when the count differs, because first() below needs an entry.
            ASSERT_EQ(faults.size(), 1) << c.what << ": " << qPrintable(faults.join(u'\n'));
            // Only the start is compared, so the measured sizes that follow "needs" may vary.
            EXPECT_TRUE(faults.first().startsWith(QStringLiteral("試験: ") + c.fault))
                << c.what << ": " << qPrintable(faults.first());
        }
    }
}

TEST(LayoutCheck, DesignedOverlapsPassByNameAndPrefix)
{
    auto build = [](QWidget *w) {
        label(w, "特地lbl_1", "特地", QRect(10, 10, 100, 20));
        label(w, "Chk_特地_1", "", QRect(12, 10, 20, 20))->setText(QStringLiteral("レ"));
    };
    // Without a rule the pair must give its one fault; otherwise the empty result below would
    // prove nothing.
    ASSERT_EQ(faultsOf(build).size(), 1);
    LayoutRules rules;
    // An entry holds the window's title, the control on top, the one beneath and the reason. The
    // trailing * lets one entry cover a whole numbered row of controls.
    rules.designed = {{QStringLiteral("試験"), QStringLiteral("Chk_特地_*"), QStringLiteral("特地lbl_*"),
                       QStringLiteral("the tick sits on its cell")}};
    EXPECT_TRUE(faultsOf(build, rules).isEmpty());
}

// The queries the window tests ask of one control or window say what the
// walk says of it.
TEST(LayoutCheck, CaptionAndScreenQueriesAgreeWithTheWalk)
{
    QWidget window;
    window.resize(400, 300);
    window.move(0, 0);
    window.show();
    EXPECT_TRUE(fitsScreen(&window));
    window.resize(960, 750); // 789 high with the desktop frame
    EXPECT_FALSE(fitsScreen(&window));
    LayoutRules large;
    large.screen = QSize(1920, 1080);
    EXPECT_TRUE(fitsScreen(&window, large));
    // Back to a size that fits, so that only the position can fail the next check.
    window.resize(400, 300);
    window.move(10, -10);
    EXPECT_FALSE(fitsScreen(&window));

    QLabel *cut = label(&window, "cut", "患者名患者名患者名", QRect(10, 10, 40, 20));
    EXPECT_FALSE(captionFits(cut));
    QLabel *whole = label(&window, "whole", "31", QRect(10, 40, 100, 40));
    whole->setAlignment(Qt::AlignRight | Qt::AlignTop);
    EXPECT_TRUE(captionFits(whole));
    const std::optional<QRect> number = captionRect(whole);
    ASSERT_TRUE(number);
    EXPECT_TRUE(whole->contentsRect().contains(*number));
    // Right-aligned text must end at the label's inner edge, and the next check wants room for
    // more than the first of its two digits.
    EXPECT_EQ(number->right(), whole->contentsRect().right());
    EXPECT_GT(number->width(), whole->fontMetrics().horizontalAdvance(QStringLiteral("3")));
    EXPECT_LT(number->bottom(), 20); // the glyphs at the top, not the label's height
    // Without text there is no rectangle to return, yet the caption counts as fitting.
    QLabel *empty = label(&window, "empty", "", QRect(10, 90, 40, 20));
    EXPECT_FALSE(captionRect(empty));
    EXPECT_TRUE(captionFits(empty));
    EXPECT_EQ(windowRect(whole, &window), QRect(10, 40, 100, 40));
}

} // namespace
} // namespace kb::test
