// Start-up of the calendar window: month cells, legend, era list, tab order,
// refusals, and the empty-state keys and closing.
#include "calendar/tests/calendarenv.h"

#include "platform/profileini.h"

namespace kb::calendar::test {
namespace {

TEST(StartupTest, BuildsTheMonthWithLegendErasAndTabOrder)
{
    CalendarEnv env({QString(), QString(), QStringLiteral("三番 花子")});
    CalendarWindow *w = env.start();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("来院暦"));
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("当月度"))->text(), QStringLiteral("[ 10月分 ]"));
    EXPECT_EQ(w->wIndex(), 30);
    EXPECT_EQ(w->settings().CurrentMonth, QStringLiteral("2024/10/01"));
    EXPECT_EQ(w->settings().ClinicAddress, QStringLiteral("海辺市港町1-2-3"));
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("lbl_往療順"))->text(),
              QStringLiteral("◆従事施術者◆\r\n  ：山田 太郎\r\n3：三番 花子\r\n9：印字しない"));
    // With a further practitioner the marks are narrower.
    EXPECT_EQ(dayControl(w, "施術A", 3)->width(), twips(MarkWidthWithNumbers));

    // Tuesday the 1st: two blank cells, day 31 on Thursday of row 4; Sunday red, Saturday blue.
    EXPECT_NE(w->findChild<QLabel *>(QStringLiteral("日_91")), nullptr);
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("日_92")), nullptr);
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("日_31")), nullptr);
    EXPECT_EQ(dayControl<QLabel>(w, "日", 30)->text(), QStringLiteral("31"));
    EXPECT_EQ(dayControl(w, "日", 30)->geometry(), twipsRect(180 + 4 * 2085, 570 + 4 * 945, 2085, 950));
    EXPECT_EQ(dayControl(w, "日", 5)->palette().color(QPalette::WindowText), bgrColor(0xC0));
    EXPECT_EQ(dayControl(w, "日", 4)->palette().color(QPalette::WindowText), bgrColor(0xC00000));
    EXPECT_TRUE(dayControl(w, "施術A", 0)->isHidden());

    auto *era = control<QComboBox>(w, QStringLiteral("年号"));
    ASSERT_EQ(era->count(), 2); // M_年号 with 集計FLG: 令和 1, 平成 2
    EXPECT_EQ(era->itemText(0), QStringLiteral("令和"));
    EXPECT_EQ(era->currentIndex(), -1);
    EXPECT_FALSE(control(w, QStringLiteral("Frame"))->isEnabled());
    EXPECT_EQ(focusName(), QStringLiteral("患者ID"));

    // Tab order: ID, search, six controls per day, then the header fields.
    QStringList expected = {QStringLiteral("患者ID"), QStringLiteral("Cmd_検索")};
    for (int d = 0; d < 31; ++d)
        for (const char *a : {"施術A", "施術B", "施術C", "施術者番号", "前患家名", "訪問"})
            expected.append(QString::fromUtf8(a) + QLatin1Char('_') + QString::number(d));
    expected << QStringLiteral("提出回数") << QStringLiteral("年号") << QStringLiteral("年") << QStringLiteral("月")
             << QStringLiteral("Chk_初検料") << QStringLiteral("Chk_返戻");
    QStringList chain;
    QWidget *c = control(w, QStringLiteral("患者ID"));
    for (int k = 0; k < expected.size(); ++k, c = c->nextInFocusChain())
        chain.append(c->objectName());
    EXPECT_EQ(chain, expected);
}

TEST(StartupTest, NoFurtherPractitionersGiveNoLegendAndWideMarks)
{
    CalendarEnv env;
    CalendarWindow *w = env.start();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("lbl_往療順"))->text(), QString());
    EXPECT_EQ(w->settings().HasVisitPractitioners, 0);
    EXPECT_EQ(dayControl(w, "施術A", 3)->width(), twips(MarkWidthPlain));
}

TEST(StartupTest, AllEightPractitionersAreListed)
{
    QStringList names;
    for (int i = 1; i <= 8; ++i)
        names.append(QStringLiteral("施術者%1").arg(i));
    CalendarEnv env(names);
    CalendarWindow *w = env.start();
    ASSERT_NE(w, nullptr);
    const QStringList lines = control<QLabel>(w, QStringLiteral("lbl_往療順"))->text().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[9], QStringLiteral("8：施術者8"));
    EXPECT_EQ(w->settings().PractitionerNames[8], QStringLiteral("施術者8"));
}

TEST(StartupTest, RoundingModeFromTheMarginIni)
{
    CalendarEnv env;
    ini::writeProfileString(QStringLiteral("保険請求端数処理"), QStringLiteral("MONTH"), QStringLiteral("-1"),
                            env.install->marginIniPath());
    CalendarWindow *w = env.start();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->settings().MonthRoundingMode, 1);
}

TEST(StartupTest, RefusalsEndTheProgram)
{
    {
        // Another institution number that names no institution: the control-row box.
        CalendarEnv env;
        ini::writeProfileString(QStringLiteral("PERSON"), QStringLiteral("NO"), QStringLiteral("9"), env.install->envIniPath());
        EXPECT_EQ(env.start(), nullptr);
        EXPECT_EQ(env.fatalExits, 1);
        EXPECT_EQ(MessageService::lastShown().text,
                  QStringLiteral("[管理マスタ]に不備があります。\r\nプログラムを起動できません。"));
    }
    {
        // A broken month database: its engine text, then the end.
        CalendarEnv env;
        env.db().execScript(QStringLiteral("DROP VIEW [Q_施術者]"));
        EXPECT_EQ(env.start(), nullptr);
        EXPECT_EQ(env.fatalExits, 1);
        EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("Q_施術者")));
    }
    {
        // A second instance is refused; the first goes on.
        CalendarEnv env;
        CalendarWindow *first = env.start();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(env.start(), nullptr);
        EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("[来院暦]は既に開かれています。"));
        EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("ロードエラー"));
        EXPECT_EQ(env.fatalExits, 0);
        EXPECT_TRUE(first->isVisible());
    }
}

TEST(StartupTest, EmptyStateKeysAndClosing)
{
    CalendarEnv env;
    CalendarWindow *w = env.start();
    ASSERT_NE(w, nullptr);
    MessageService::clearShown();
    // F12 and Esc do nothing without a patient.
    QTest::keyClick(control(w, QStringLiteral("患者ID")), Qt::Key_F12);
    QTest::keyClick(control(w, QStringLiteral("患者ID")), Qt::Key_Escape);
    EXPECT_TRUE(MessageService::shown().isEmpty());
    // Enter on blanks: the message, nothing else.
    CalendarEnv::enterId(w, QStringLiteral("  "));
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("[患者ＩＤ]を入力してください。"));
    // The grid switch twice comes back.
    auto *grid = control(w, QStringLiteral("MSHFlexGrid"));
    auto *sw = control<QPushButton>(w, QStringLiteral("Cmd_表示切替"));
    sw->setEnabled(true);
    sw->click();
    EXPECT_EQ(grid->height(), twips(7850));
    EXPECT_EQ(sw->text(), QStringLiteral("縮小表示　"));
    sw->click();
    EXPECT_EQ(grid->height(), twips(2430));
    EXPECT_EQ(sw->text(), QStringLiteral("拡大表示　"));
    // The close button without a patient closes without a question.
    MessageService::clearShown();
    control<QPushButton>(w, QStringLiteral("Cmd_Esc"))->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(MessageService::shown().isEmpty());
}

} // namespace
} // namespace kb::calendar::test
