/*
 * Drives the three fee-table windows by keyboard and checks where the focus lands. Each screen has
 * a function that builds its list of expected moves, and one parameterised test replays such a
 * list against a freshly started window: focus the source field, send the key, compare the focused
 * name. The lists state the layout independently of the programs, so a change of a screen's key
 * order needs the same change here. Two further tests cover what the lists leave out on the
 * home-visit screen: the question before ending and the choice lists.
 */
#include "feetablesenv.h"

#include "masters/feetables/feetableprogram.h"

#include <QComboBox>

namespace {

using namespace kb;
using namespace kb::feetables;
using kb::test::focusName;

// One key press and its result. Both names are object names: from is looked up with findChild, and
// to is compared with what focusName() reports afterwards.
struct Move
{
    QString from;
    Qt::Key key;
    QString to; // "" : the focus stays
};

// Builds the name of an array cell, so at("通所", 0) gives "通所_0".
QString at(const QString &column, int i) { return column + QLatin1Char('_') + QString::number(i); }

// Adds the four keys of one cell. The test counts the Return moves to see that the screen is
// covered, so call this once for each cell.
void addCell(QList<Move> &moves, const QString &cell, const QString &enter, const QString &down, const QString &up,
             const QString &esc)
{
    moves.append({cell, Qt::Key_Return, enter});
    moves.append({cell, Qt::Key_Down, down});
    moves.append({cell, Qt::Key_Up, up});
    moves.append({cell, Qt::Key_Escape, esc});
}

// The massage screen's table, row by row.
QList<Move> massageMoves()
{
    QList<Move> m;
    const QString first = at(QStringLiteral("通所"), 0);
    const QStringList ord = {QStringLiteral("通所"), QStringLiteral("訪問1"), QStringLiteral("訪問2"),
                             QStringLiteral("訪問3"), QStringLiteral("訪問4")};
    for (int i = 0; i < 5; ++i) {
        for (int c = 0; c < 5; ++c) {
            // Enter runs along the row, then to the start of the next: 訪問4_0 leads to 通所_1, and
            // 訪問4_4, the last cell of the grid, to 変形徒手.
            const QString enter = c < 4 ? at(ord[c + 1], i) : i < 4 ? at(ord[0], i + 1) : QStringLiteral("変形徒手");
            // Down from the last row skips the add-on cells and enters the 労災 grid in the column
            // of the same name: 訪問2_4 leads to 労災_訪問2_0.
            const QString down = i < 4 ? at(ord[c], i + 1) : at(QStringLiteral("労災_") + ord[c], 0);
            const QString up = i > 0 ? at(ord[c], i - 1) : QString();
            // Escape returns to the first cell; in that cell itself the focus has nowhere to go
            // and stays.
            addCell(m, at(ord[c], i), enter, down, up, at(ord[c], i) == first ? QString() : first);
        }
    }
    addCell(m, QStringLiteral("変形徒手"), QStringLiteral("温罨法"), QStringLiteral("温罨法"), QString(), first);
    addCell(m, QStringLiteral("温罨法"), QStringLiteral("温電法"), QStringLiteral("温電法"), QStringLiteral("変形徒手"), first);
    // Enter and Down part here: Enter goes on to the 労災 grid, Down straight to the 労災 add-ons
    // below it.
    addCell(m, QStringLiteral("温電法"), at(QStringLiteral("労災_初回"), 0), QStringLiteral("労災_変形徒手"),
            QStringLiteral("温罨法"), first);
    const QStringList comp = {QStringLiteral("労災_初回"), QStringLiteral("労災_通所"), QStringLiteral("労災_訪問1"),
                              QStringLiteral("労災_訪問2"), QStringLiteral("労災_訪問3"), QStringLiteral("労災_訪問4")};
    for (int i = 0; i < 5; ++i) {
        for (int c = 0; c < 6; ++c) {
            const QString enter =
                c < 5 ? at(comp[c + 1], i) : i < 4 ? at(comp[0], i + 1) : QStringLiteral("労災_変形徒手");
            const QString down = i < 4 ? at(comp[c], i + 1) : QString();
            // The 労災 grid has one column more in front, hence c - 1: 労災_通所_0 (c = 1) goes up to
            // 通所_4. 初回 has no ordinary column above it, so Up stays there.
            const QString up = i > 0 ? at(comp[c], i - 1) : c == 0 ? QString() : at(ord[c - 1], 4);
            addCell(m, at(comp[c], i), enter, down, up, first);
        }
    }
    addCell(m, QStringLiteral("労災_変形徒手"), QStringLiteral("労災_温罨法"), QStringLiteral("労災_温罨法"),
            QStringLiteral("温電法"), first);
    addCell(m, QStringLiteral("労災_温罨法"), QStringLiteral("労災_温電法"), QStringLiteral("労災_温電法"),
            QStringLiteral("労災_変形徒手"), first);
    addCell(m, QStringLiteral("労災_温電法"), first, QString(), QStringLiteral("労災_温罨法"), first);
    return m;
}

QList<Move> acupunctureMoves()
{
    QList<Move> m;
    const QString first = at(QStringLiteral("初回"), 0);
    const QStringList cols = {QStringLiteral("初回"), QStringLiteral("通所"), QStringLiteral("訪問1"),
                              QStringLiteral("訪問2"), QStringLiteral("訪問3"), QStringLiteral("訪問4")};
    const QString p = QStringLiteral("労災_");
    // Each pass builds one column of four stacked cells, for example 通所_0, 通所_1, 労災_通所_0 and
    // 労災_通所_1. Up and Down walk this stack, while Enter goes to the same row of the next column.
    for (int c = 0; c < 6; ++c) {
        const QString x = cols[c];
        const bool last = c == 5;
        addCell(m, at(x, 0), last ? at(cols[0], 1) : at(cols[c + 1], 0), at(x, 1), QString(),
                c == 0 ? QString() : first);
        // The last column ends the ordinary grid, so Enter goes from 訪問4_1 to 電療料 and from there
        // to 労災_初回_0.
        addCell(m, at(x, 1), last ? QStringLiteral("電療料") : at(cols[c + 1], 1), at(p + x, 0), at(x, 0), first);
        addCell(m, at(p + x, 0), last ? at(p + cols[0], 1) : at(p + cols[c + 1], 0), at(p + x, 1), at(x, 1), first);
        addCell(m, at(p + x, 1), last ? QStringLiteral("労災_電療料") : at(p + cols[c + 1], 1), QString(), at(p + x, 0),
                first);
    }
    addCell(m, QStringLiteral("電療料"), at(p + cols[0], 0), QStringLiteral("労災_電療料"), QString(), first);
    addCell(m, QStringLiteral("労災_電療料"), first, QString(), QStringLiteral("電療料"), first);
    return m;
}

// The home-visit screen's table as it stands; Esc in the first cell is tested apart.
QList<Move> homeVisitMoves()
{
    QList<Move> m;
    const QString f = QStringLiteral("開始距離_0");
    // Arguments are cell, Enter, Down and Up; Escape leads to the first cell in each of these
    // rows. An empty string means that the key leaves the focus where it is.
    const auto row = [&](const char *cell, const char *enter, const char *down, const char *up) {
        addCell(m, QString::fromUtf8(cell), QString::fromUtf8(enter), QString::fromUtf8(down), QString::fromUtf8(up), f);
    };
    // Added without addCell because Escape raises a question here, and the replaying test demands
    // that no message was shown.
    m.append({f, Qt::Key_Return, QStringLiteral("終了距離_0")});
    m.append({f, Qt::Key_Down, QStringLiteral("開始距離_1")});
    m.append({f, Qt::Key_Up, QString()});
    row("開始距離_1", "終了距離_1", "労災_開始距離_0", "開始距離_0");
    row("終了距離_0", "料金_0", "終了距離_1", "");
    row("終了距離_1", "料金_1", "労災_終了距離_0", "終了距離_0");
    row("料金_0", "開始距離_1", "料金_1", "");
    row("料金_1", "特別地域", "労災_料金_0", "料金_0");
    row("特別地域", "労災_開始距離_0", "労災_特別地域", "");
    row("労災_開始距離_0", "労災_終了距離_0", "労災_開始距離_1", "開始距離_1");
    row("労災_開始距離_1", "労災_終了距離_1", "", "労災_開始距離_0");
    row("労災_終了距離_0", "労災_料金_0", "労災_終了距離_1", "終了距離_1");
    row("労災_終了距離_1", "労災_料金_1", "", "労災_終了距離_0");
    row("労災_料金_0", "労災_開始距離_1", "労災_料金_1", "料金_1");
    row("労災_料金_1", "労災_特別地域", "", "労災_料金_0");
    row("労災_特別地域", "交付料", "", "特別地域");
    row("交付料", "端数処理日", "", "");
    // The two lists have only Return and Escape moves, since Up and Down change the chosen entry
    // and not the focus.
    m.append({QStringLiteral("端数処理日"), Qt::Key_Return, QStringLiteral("端数処理月")});
    m.append({QStringLiteral("端数処理日"), Qt::Key_Escape, f});
    m.append({QStringLiteral("端数処理月"), Qt::Key_Return, f});
    m.append({QStringLiteral("端数処理月"), Qt::Key_Escape, f});
    return m;
}

// Holds functions instead of finished objects, so the program and its moves are built when the
// test runs and not while the suite is being registered.
struct NavCase
{
    const char *name;
    const FeeTableProgram &(*program)();
    QList<Move> (*moves)();
};

class NavigationTest : public ::testing::TestWithParam<NavCase>
{
};

TEST_P(NavigationTest, EveryKeyOfEveryFieldMovesAsTheTableSays)
{
    test::FeeTablesEnv env;
    FeeTableWindow *w = env.start(GetParam().program());
    ASSERT_NE(w, nullptr);
    const QList<Move> moves = GetParam().moves();
    int cellsCovered = 0;
    for (const Move &mv : moves) {
        QWidget *from = w->findChild<QWidget *>(mv.from);
        ASSERT_NE(from, nullptr) << qPrintable(mv.from);
        // The focus is set directly for each move, so one wrong move does not spoil those after
        // it.
        from->setFocus(Qt::OtherFocusReason);
        // Without the focus really in the source field, the result of the key would say nothing.
        ASSERT_EQ(test::focusName(), mv.from);
        QTest::keyClick(from, mv.key);
        const QString expected = mv.to.isEmpty() ? mv.from : mv.to;
        EXPECT_EQ(test::focusName(), expected) << qPrintable(mv.from) << " key " << mv.key;
        // With one Return move per field the count must equal cells plus lists: 25 + 3 + 30 + 3 =
        // 61 for massage, and 15 cells + 2 lists = 17 for home visits.
        if (mv.key == Qt::Key_Return)
            ++cellsCovered;
    }
    // Every cell of the screen has its row in the table.
    EXPECT_EQ(cellsCovered, GetParam().program().cells.size() + GetParam().program().lists.size());
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_FALSE(w->hasEnded());
}

INSTANTIATE_TEST_SUITE_P(Programs, NavigationTest,
                         ::testing::Values(NavCase{"massage", &massageProgram, &massageMoves},
                                           NavCase{"acupuncture", &acupunctureProgram, &acupunctureMoves},
                                           NavCase{"homevisit", &homeVisitProgram, &homeVisitMoves}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HomeVisitNavigation, EscInTheFirstCellAsksWhetherToEnd)
{
    test::FeeTablesEnv env;
    FeeTableWindow *w = env.start(homeVisitProgram());
    ASSERT_NE(w, nullptr);
    w->cell(QStringLiteral("料金_1"))->setFocus();
    // From another cell Escape only goes back to the first cell; it takes a second Escape there to
    // get the question.
    QTest::keyClick(w->cell(QStringLiteral("料金_1")), Qt::Key_Escape);
    ASSERT_EQ(test::focusName(), QStringLiteral("開始距離_0"));
    EXPECT_TRUE(MessageService::shown().isEmpty());

    // The answer is queued before the key press, because the question is asked and answered while
    // the key is being handled.
    MessageService::queueAnswer(MsgResult::Cancel);
    QTest::keyClick(w->cell(QStringLiteral("開始距離_0")), Qt::Key_Escape);
    const MessageRequest asked = MessageService::lastShown();
    EXPECT_EQ(asked.text, QStringLiteral("終了しますが、よろしいですか？"));
    EXPECT_EQ(asked.title, QStringLiteral("終了"));
    EXPECT_EQ(asked.buttons, MsgButtons::OkCancel);
    EXPECT_FALSE(w->hasEnded());
    EXPECT_EQ(test::focusName(), QStringLiteral("開始距離_0"));

    // Ending is a command: the window closes once its step is over.
    MessageService::queueAnswer(MsgResult::Ok);
    QTest::keyClick(w->cell(QStringLiteral("開始距離_0")), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([w] { return w->hasEnded(); }));
}

TEST(HomeVisitNavigation, UpAndDownChooseInTheRoundingLists)
{
    test::FeeTablesEnv env;
    FeeTableWindow *w = env.start(homeVisitProgram());
    ASSERT_NE(w, nullptr);
    QComboBox *day = w->list(QStringLiteral("端数処理日"));
    day->setFocus();
    // Starts from a known entry, so that Down has to give index 1 and Up has to lead back to 0.
    day->setCurrentIndex(0);
    QTest::keyClick(day, Qt::Key_Down);
    EXPECT_EQ(day->currentIndex(), 1);
    EXPECT_EQ(test::focusName(), QStringLiteral("端数処理日"));
    QTest::keyClick(day, Qt::Key_Up);
    EXPECT_EQ(day->currentIndex(), 0);
}

} // namespace
