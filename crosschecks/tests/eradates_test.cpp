// One stored sheet's era dates as the two prints give them: R_一括出力 (and
// 個別印刷), which print from the stored rows, and the sheet program's print
// window, which prints the sheet it loaded into its windows. A date each can
// read prints as its era text with its western date; a stored date that is no
// date (昭和101/12/1: no era year has three digits) prints its stored parts
// as they are, with no western date, in both alike.
#include "platform/messageservice.h"
#include "printdata/claimdata.h"
#include "printdata/printdatacontext.h"
#include "printdata/recordfrontdata.h"
#include "sheet/pages/sheetwindows.h"
#include "sheet/print/screenbuilders.h"
#include "sheet/print/sheetonscreen.h"
#include "sheet/screen/meinfrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/printhost.h"
#include "sheet/screen/tests/screenfixture.h"

#include <gtest/gtest.h>

namespace kb::sheet::test {
namespace {

// The printed texts of a patient's row of a work table, column by column.
QStringList printed(Database &work, const QString &table, const QStringList &columns, const QString &id)
{
    QStringList names;
    for (const QString &c : columns)
        names << QLatin1Char('[') + c + QLatin1Char(']');
    Statement st = work.prepare(QStringLiteral("SELECT %1 FROM [%2] WHERE 患者ID=?").arg(names.join(u','), table));
    st.bind(1, id);
    QStringList texts;
    if (st.step()) {
        for (int i = 0; i < st.columnCount(); ++i)
            texts << st.text(i);
    }
    return texts;
}

std::string joined(const QStringList &texts) { return texts.join(u'|').toStdString(); }

TEST(EraDatePrints, TheBatchAndTheSheetPrintAStoredDateAlike)
{
    kb::test::ScreenEnv env;
    ASSERT_TRUE(env.start());
    const QString id =
        env.month.scalar(QStringLiteral("SELECT MIN(患者ID) FROM [E_受療者票]")).value_or(QVariant()).toString();
    ASSERT_FALSE(id.isEmpty());

    // The first visit, the consent and the card's expiry all hold the case's date.
    const struct
    {
        const char *name;
        int era, year, month, day;
        const char *firstVisit, *western; // the claim's 初療年月日（表示） and （西暦）
        const char *front;                // the front page's 初療年月日（表示）
    } cases[] = {
        {"令和6/9/2", 5, 6, 9, 2, "令和  6年 9月 2日", "2024/09/02", "令和6年9月2日"},
        {"昭和60/4/1", 3, 60, 4, 1, "昭和 60年 4月 1日", "1985/04/01", "昭和60年4月1日"},
        {"昭和101/12/1", 3, 101, 12, 1, "昭和 101年12月 1日", "", "昭和101年12月1日"},
    };
    const QStringList claimColumns = {QStringLiteral("初療年月日（表示）"), QStringLiteral("初療年月日（西暦）"),
                                      QStringLiteral("今月初療日"), QStringLiteral("同意年月日（年号名）"),
                                      QStringLiteral("同意年月日（表示）")};
    const QStringList frontColumns = {QStringLiteral("初療年月日（表示）"), QStringLiteral("同意年月日（表示）"),
                                      QStringLiteral("有効期限（表示）")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &[table, column] :
             {std::pair{"E_受療者票（傷病等）", "初療年月日"}, {"E_受療者票（傷病等）", "同意年月日"},
              {"E_受療者票（保険証）", "有効期限"}}) {
            env.exec(QStringLiteral("UPDATE [%1] SET [%2（年号）]=?,[%2（年）]=?,[%2（月）]=?,[%2（日）]=? WHERE 患者ID=?")
                         .arg(QString::fromUtf8(table), QString::fromUtf8(column)),
                     {c.era, c.year, c.month, c.day, id});
        }
        MessageService::clearShown();

        // From the stored rows, as the batch prints.
        MeinFrm &w = env.window();
        {
            PrintDataContext ctx = sheetPrintContext(w);
            BuildClaimData(ctx, id);
            BuildRecordFrontData(ctx, id);
        }
        const QStringList batchClaim = printed(w.workDb(), QStringLiteral("R_レセプト"), claimColumns, id);
        const QStringList batchFront = printed(w.workDb(), QStringLiteral("R_施術録（表面）"), frontColumns, id);

        // From the sheet program's windows, as its print window prints.
        env.chooseMode(2);
        env.enterId(id);
        ASSERT_TRUE(w.editing());
        PageOwner &p = w.pages();
        const SheetOnScreen sheet = readSheetOnScreen(SheetWindows{&w, p.technique(), p.sick(), p.insurance()}, w.workDb());
        const QString system = env.month
                                   .scalar(QStringLiteral("SELECT 保険制度 FROM [M_保険種別] WHERE 保険種別ｺｰﾄﾞ=?"),
                                           sheet.main.保険種別CD)
                                   .value_or(QVariant())
                                   .toString();
        {
            PrintDataContext ctx = sheetPrintContext(w);
            runPrintBuild(ctx, [&](PrintBuild &b) {
                BuildBackPageInputs(b, sheet);
                BuildClaimRow(b, sheet, PrintWindowValues{system, false, false});
                BuildFrontPage(b, sheet, system);
            });
        }
        const QStringList sheetClaim = printed(w.workDb(), QStringLiteral("R_レセプト"), claimColumns, id);
        const QStringList sheetFront = printed(w.workDb(), QStringLiteral("R_施術録（表面）"), frontColumns, id);
        env.key(QStringLiteral("患者名"), Qt::Key_Escape);
        EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);

        // The claim's first visit as text and western date, then the rest as the batch printed them.
        EXPECT_EQ(joined(batchClaim.mid(0, 2)), std::string(c.firstVisit) + '|' + c.western);
        EXPECT_EQ(batchFront.value(0).toStdString(), c.front);
        EXPECT_EQ(joined(sheetClaim), joined(batchClaim));
        EXPECT_EQ(joined(sheetFront), joined(batchFront));
    }
}

} // namespace
} // namespace kb::sheet::test
