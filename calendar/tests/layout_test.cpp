// What a person sees of the calendar window with a patient loaded: every day
// cell shown with its number clear of the marks, whole captions.
#include "calendar/tests/calendarenv.h"

#include "common/captionbutton.h"
#include "testsupport/layoutcheck.h"

namespace kb::calendar::test {
namespace {

TEST(LayoutTest, EveryDayShowsItsWholeNumberBesideTheMarks)
{
    CalendarEnv env;
    env.addSheet(QStringLiteral("0007"), {{QStringLiteral("温罨法等"), 1}}, {{3}, {10}, {28}, {31}});
    CalendarWindow *w = env.load(QStringLiteral("7"));
    ASSERT_NE(w, nullptr);
    for (int n = 1; n <= 31; ++n) {
        SCOPED_TRACE(n);
        auto *day = dayControl<QLabel>(w, "日", n - 1);
        EXPECT_TRUE(day->isVisible());
        EXPECT_EQ(day->text(), QString::number(n));
        EXPECT_NE(day->frameShape(), QFrame::NoFrame);
        const std::optional<QRect> number = kb::test::captionRect(day);
        ASSERT_TRUE(number);
        EXPECT_TRUE(day->contentsRect().contains(*number));
        const QRect inFrame = number->translated(day->pos());
        for (const char *mark : {"施術A", "施術B", "施術C", "施術者番号"}) {
            QWidget *m = dayControl(w, mark, n - 1);
            EXPECT_FALSE(m->geometry().intersects(inFrame)) << mark;
        }
        EXPECT_TRUE(dayControl(w, "施術A", n - 1)->isVisible());
    }
    // October 2024 begins on a Tuesday: two blank cells, shown, before the 1st.
    for (int k : {90, 91})
        EXPECT_TRUE(control(w, QStringLiteral("日_%1").arg(k))->isVisible()) << k;
    EXPECT_EQ(w->findChild<QWidget *>(QStringLiteral("日_92")), nullptr);
    EXPECT_EQ(kb::test::layoutReport(w), "");
}

TEST(LayoutTest, TheGridSwitchReadsUpright)
{
    CalendarEnv env;
    CalendarWindow *w = env.start();
    ASSERT_NE(w, nullptr);
    auto *button = control<CaptionButton>(w, QStringLiteral("Cmd_表示切替"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("拡大表示　"));
    EXPECT_TRUE(kb::test::captionFits(button));
    // One character a line: four lines of text, none wider than one character.
    const QFontMetrics fm = button->fontMetrics();
    EXPECT_LT(button->captionRect().width(), fm.horizontalAdvance(QStringLiteral("拡大")));
    EXPECT_GE(button->captionRect().height(), 4 * fm.height());
}

// The day counts of the totals stand on the line of the 日 beside them: the
// figure's drawn glyphs and the label's lie within a pixel of one top and one
// bottom (a digit's ink and a kanji's differ by that much).
TEST(LayoutTest, TheDayCountsStandOnTheLineOfTheirDayLabel)
{
    CalendarEnv env;
    env.addSheet(QStringLiteral("0007"), {{QStringLiteral("温罨法等"), 1}}, {{3}, {10}, {28}, {31}});
    CalendarWindow *w = env.load(QStringLiteral("7"));
    ASSERT_NE(w, nullptr);
    const auto textRect = [w](const QLabel *l) {
        const std::optional<QRect> r = kb::test::captionRect(l);
        return r ? r->translated(l->mapTo(w, QPoint(0, 0))) : QRect();
    };
    for (const QString &name : {QStringLiteral("施術日数"), QStringLiteral("往療日数")}) {
        SCOPED_TRACE(name.toStdString());
        auto *figure = control<QLabel>(w, name);
        ASSERT_NE(figure, nullptr);
        const QRect digits = textRect(figure);
        ASSERT_FALSE(digits.isEmpty());
        // The 日 to the figure's right on its row.
        const QLabel *day = nullptr;
        for (QLabel *l : figure->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            if (l->text() == u"日" && l->x() >= figure->geometry().right() && l->y() == figure->y())
                day = l;
        ASSERT_NE(day, nullptr);
        const QRect unit = textRect(day);
        EXPECT_NEAR(digits.top(), unit.top(), 1);
        EXPECT_NEAR(digits.bottom(), unit.bottom(), 1);
        EXPECT_LE(digits.right(), unit.left()); // the digits end before the 日
        EXPECT_TRUE(figure->contentsRect().contains(*kb::test::captionRect(figure)));
    }
}

} // namespace
} // namespace kb::calendar::test
