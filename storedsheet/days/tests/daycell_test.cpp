// What a person sees of the day cells that both calendars build from the
// layout: widgets placed where the layout puts them, in the faces the
// programs give them, looked at pixel by pixel.
#include "common/formparts.h"
#include "common/programstart.h"
#include "storedsheet/days/daylayout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <memory>

namespace kb::days {
namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "daycell_test";
    static char *argv[] = {name, nullptr};
    static QApplication *instance = qApp ? nullptr : kb::makeWindowApplication(argc, argv).release();
    Q_UNUSED(instance);
    prepareJapaneseUi();
    return *static_cast<QApplication *>(QCoreApplication::instance());
}

const QString Place = QStringLiteral("潮風ホーム");

// A pixel that is drawn, not the plain window behind it.
bool inked(const QImage &image, int x, int y, const QColor &back)
{
    const QColor c = image.pixelColor(x, y);
    return std::abs(c.red() - back.red()) + std::abs(c.green() - back.green()) + std::abs(c.blue() - back.blue()) > 60;
}

// One month of cells in a calendar frame, each day with its number, three
// marks, the practitioner box, the place list and the visit box.
struct Month
{
    struct Cell
    {
        QLabel *day;
        QList<QWidget *> boxes; // marks A, B, C, the practitioner box, the visit box
        QComboBox *place;
    };

    Month(const QDate &month, int markWidth, const CalendarStyle &style)
    {
        frame.setGeometry(0, 0, style.frame.width() / 15, style.frame.height() / 15);
        frame.setAutoFillBackground(true);
        QFont dayFont = frame.font();
        dayFont.setBold(true);
        dayFont.setPointSizeF(DayNumberPointSize);
        const MonthLayout layout = layoutMonth(month, markWidth, style);
        for (int i = 0; i < layout.days; ++i) {
            const DayGeometry &g = layout.cells[i];
            const auto place = [this](QWidget *w, const QRect &r) {
                w->setParent(&frame);
                w->setGeometry(twipsRect(r.x(), r.y(), r.width(), r.height()));
            };
            Cell c;
            c.day = new QLabel(QString::number(i + 1));
            c.day->setFrameShape(QFrame::Box);
            c.day->setIndent(0);
            c.day->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            c.day->setFont(dayFont);
            place(c.day, g.day);
            for (const QRect &r : {g.markA, g.markB, g.markC}) {
                auto *mark = new QPushButton(QStringLiteral("マ"));
                place(mark, r);
                c.boxes << mark;
            }
            auto *number = new QLineEdit(QStringLiteral("9"));
            place(number, g.number);
            auto *visit = new QPushButton(QStringLiteral("訪問"));
            place(visit, g.visit);
            c.boxes << number << visit;
            c.place = new QComboBox;
            c.place->addItem(Place);
            place(c.place, g.place);
            cells << c;
        }
        frame.show();
        shot = frame.grab().toImage();
        back = frame.palette().color(QPalette::Window);
    }

    bool started = (app(), true); // the application comes before the first widget
    QWidget frame;
    QList<Cell> cells;
    QImage shot;
    QColor back;
};

struct Style
{
    const char *name;
    const CalendarStyle *style;
    int markWidth;
};
const Style Styles[] = {{"sheet page", &SheetPage, MarkWidthPlain},
                        {"sheet page with practitioners", &SheetPage, MarkWidthWithNumbers},
                        {"calendar program", &CalendarProgram, MarkWidthPlain},
                        {"calendar program with practitioners", &CalendarProgram, MarkWidthWithNumbers}};

// Every day number of October 2024 (1st a Tuesday: every column, every
// two-digit number) keeps 2 px of the cell between its last inked column and
// the first mark; every box ends 2 px inside the cell's right border, so both
// the box's border and the cell's show whole.
TEST(DayCellTest, NumbersAndBoxesKeepTheirDistance)
{
    for (const Style &s : Styles) {
        SCOPED_TRACE(s.name);
        Month m(QDate(2024, 10, 1), s.markWidth, *s.style);
        for (int i = 0; i < m.cells.size(); ++i) {
            SCOPED_TRACE(i + 1);
            const Month::Cell &c = m.cells[i];
            const QRect inside = c.day->geometry().adjusted(1, 1, -1, -1);
            QWidget *first = c.boxes[0];
            int inkRight = -1;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x < first->x(); ++x)
                    if (y < first->y() + first->height() && inked(m.shot, x, y, m.back))
                        inkRight = std::max(inkRight, x);
            ASSERT_GT(inkRight, inside.left()) << "no number drawn";
            EXPECT_GE(first->x() - inkRight - 1, 2) << "number ends at " << inkRight;
            const int border = c.day->geometry().right();
            for (QWidget *box : c.boxes) {
                EXPECT_GE(border - box->geometry().right() - 1, 2) << qPrintable(box->metaObject()->className());
                // The two columns between the box and the border are the cell's
                // own; the border itself is drawn.
                const int y = box->geometry().center().y();
                if (box->geometry().right() + 2 < border) {
                    EXPECT_FALSE(inked(m.shot, border - 1, y, m.back));
                    EXPECT_TRUE(inked(m.shot, border, y, m.back));
                }
            }
            for (int k = 1; k < 3; ++k)
                EXPECT_GE(c.boxes[k]->x() - c.boxes[k - 1]->geometry().right() - 1, 1) << "marks touch";
            EXPECT_LE(c.place->geometry().right(), c.boxes[4]->x() - 1) << "place list under the visit box";
        }
    }
}

// The place list shows 「潮風ホーム」 whole: the text, drawn as in a list wide
// enough for anything, ends inside the list's text field (the style clips
// it 1 px inside the field) and draws the same ink there.
TEST(DayCellTest, ThePlaceListShowsAFiveCharacterNameWhole)
{
    const auto field = [](const QComboBox *c) {
        QStyleOptionComboBox option;
        option.initFrom(c);
        return c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c);
    };
    // Columns of the text field's middle rows that differ from its first column.
    const auto ink = [](const QImage &image, const QRect &f) {
        QList<int> columns;
        for (int x = f.left(); x <= f.right(); ++x)
            for (int y = f.top() + 2; y <= f.bottom() - 2; ++y)
                if (inked(image, x, y, image.pixelColor(f.left(), y))) {
                    columns << x;
                    break;
                }
        return columns;
    };
    for (const Style &s : Styles) {
        SCOPED_TRACE(s.name);
        Month m(QDate(2024, 10, 1), s.markWidth, *s.style);
        QComboBox *list = m.cells[0].place;
        QComboBox wide;
        wide.addItem(Place);
        wide.resize(list->width() + 100, list->height());
        wide.show();
        // The room the style gives the text holds the text's whole bounding box.
        EXPECT_LE(list->fontMetrics().boundingRect(Place).width(), field(list).width() - 2);
        const QList<int> whole = ink(wide.grab().toImage(), field(&wide));
        ASSERT_FALSE(whole.isEmpty());
        EXPECT_LT(whole.last(), field(list).right()) << "the text needs up to column " << whole.last();
        EXPECT_EQ(ink(list->grab().toImage(), field(list)), whole);
    }
}

} // namespace
} // namespace kb::days
