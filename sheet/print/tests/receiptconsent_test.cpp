// The receipt with and without amounts and the consent form of the print
// window: the rows they write, their recorded report calls and their PDFs.
#include "sheet/print/printfrm.h"

#include "printdata/documentrequest.h"
#include "report/printreport.h"
#include "sheet/print/tests/printwindowfixture.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/programvalues.h"

#include <QCheckBox>
#include <QLocale>
#include <QPlainTextEdit>

using namespace kb;
using namespace kb::sheet;
using namespace kb::sheet::printtest;

namespace {

// An amount as the receipt prints it ("1,230").
QString printed(qint64 yen) { return QLocale(QLocale::English).toString(yen); }

// A test clicks a button of the print window, then reads the rows from the work tables and the
// call from ReportRecorder. The recorder keeps earlier calls, so a count belongs to one click only
// after clear().
class ReceiptConsentTest : public PrintWindowTest
{
protected:
    Database work() { return env.install->openWork(); }
    void setReceipt(PrintFrm *w, const QString &name, const QString &text)
    {
        w->control<QLineEdit>(name)->setText(text);
    }
    // The R_同意書 row as texts, column by column: of the last print, or of `db`.
    QStringList consentRow(Database *in = nullptr)
    {
        // printedWork() is called only when no database is given; otherwise an empty Database
        // stands in and the row comes from the caller's connection. The local has to live as long
        // as the function, because the reference and the statement depend on it.
        Database printed = in ? Database() : printedWork();
        Database &db = in ? *in : printed;
        Statement st = db.prepare(QStringLiteral("SELECT * FROM [R_同意書]"));
        QStringList row;
        if (st.step()) {
            // The 36 columns come in table order, so the tests address them by position. A null
            // becomes a visible marker text, which keeps it apart from an empty text. If the table
            // has no row the list stays empty, and the check for 36 entries fails before an index
            // can run past the end.
            for (int i = 0; i < 36; ++i)
                row << (st.isNull(i) ? QStringLiteral("<null>") : st.text(i));
        }
        return row;
    }
};

// The paper follows M_様式設定.領収書 and the rounding word the monthly rounding mode.
TEST_F(ReceiptConsentTest, ReceiptPaperAndRoundingWord)
{
    PrintFrm *w = open(QStringLiteral("0001"));
    ASSERT_NE(w, nullptr);
    QPushButton *receipt = button(w, U("Cmd_領収書発行"));

    struct PaperCase { const char *setup; ReportPaper paper; int formula; };
    // The DELETE has to come last: the two updates need the settings row to be there, and a
    // missing row must give the same paper as 領収書=0.
    const PaperCase papers[] = {
        {"UPDATE [M_様式設定] SET 領収書=1", ReportPaper::A4Portrait, 1},
        {"UPDATE [M_様式設定] SET 領収書=0", ReportPaper::Template, 0},
        {"DELETE FROM [M_様式設定]", ReportPaper::Template, 0},
    };
    for (const PaperCase &c : papers) {
        work().exec(QString::fromUtf8(c.setup));
        ReportRecorder::clear();
        receipt->click();
        ASSERT_EQ(ReportRecorder::calls().size(), 1) << c.setup;
        const ReportCallRecord r = ReportRecorder::lastCall();
        EXPECT_EQ(lastTemplate(), U("R_領収書.rpt"));
        EXPECT_EQ(r.title, U("請求書兼領収書"));
        EXPECT_EQ(r.marginSection, U("領収書"));
        EXPECT_TRUE(r.topMargin && r.leftMargin && r.bottomMargin && r.rightMargin);
        EXPECT_EQ(r.zoom, 1);
        EXPECT_EQ(r.paper, c.paper) << c.setup;
        const QVariant paper = r.formula(U("印刷用紙"));
        // The type is checked apart from the value, because toInt() would accept a number of
        // another integer type as well.
        EXPECT_EQ(paper.metaType(), QMetaType::fromType<qint16>());
        EXPECT_EQ(paper.toInt(), c.formula) << c.setup;
        EXPECT_EQ(r.formula(U("会社名1")).toString(), CurrentInstitution.会社名1);
        EXPECT_EQ(r.formula(U("会社名2")).toString(), CurrentInstitution.会社名2);
        EXPECT_TRUE(r.failure.isEmpty()) << qPrintable(r.failure);
    }

    const std::pair<int, const char *> words[] = {{0, "切捨"}, {1, "切上"}, {2, "四捨五入"}, {7, "四捨五入"}};
    for (const auto &[mode, word] : words) {
        // The window stays open while the mode changes, so the word has to be worked out at each
        // click. Mode 7 is outside the range 0 to 2 and falls back to the word for 2.
        FeeCalc.MonthRoundingMode = mode;
        receipt->click();
        EXPECT_EQ(ReportRecorder::lastCall().formula(U("端数処理")).toString(), U(word)) << mode;
    }
}

// The nine receipt values as the window shows them: amounts by their leading
// digits, texts trimmed, date parts always written, values bound as they are.
TEST_F(ReceiptConsentTest, ReceiptRowFromTheFields)
{
    PrintFrm *w = open(QStringLiteral("0001"));
    ASSERT_NE(w, nullptr);
    auto *era = w->control<QComboBox>(U("年号"));
    ASSERT_GT(era->count(), 0);

    struct Case { const char *material, *other; qint64 materialYen, otherYen; };
    // The expected numbers trace the reading of the boxes: 12円 gives 12 and 3abc gives 3, while
    // abc has no digit in front and gives 0, as an empty box does. The blanks around 450 do not
    // stop the reading.
    const Case cases[] = {{"", "", 0, 0}, {"12円", "3abc", 12, 3}, {"abc", " 450 ", 0, 450}, {"1500", "0", 1500, 0}};
    for (const Case &c : cases) {
        era->setCurrentIndex(0);
        setReceipt(w, U("年"), QStringLiteral(" 6"));
        setReceipt(w, U("月"), QString());
        setReceipt(w, U("日"), QStringLiteral("7"));
        setReceipt(w, U("材料代"), U(c.material));
        setReceipt(w, U("その他"), U(c.other));
        // The apostrophes here and in the remarks would end a quoted SQL text early if the values
        // were pasted into the statement; the row must hold them unchanged, with only the outer
        // blanks gone.
        setReceipt(w, U("その他名"), U(" O'Brien の湿布 "));
        w->control<QPlainTextEdit>(U("領収書備考"))->setPlainText(U(" 'ご来院' "));
        ReportRecorder::clear();
        button(w, U("Cmd_領収書発行"))->click();
        ASSERT_EQ(ReportRecorder::calls().size(), 1) << c.material;

        Database db = printedWork();
        // The columns are read by position: ID, era, year, month, day, 材料代, その他名, その他, 備考. The
        // name at 6 stands between the two amounts at 5 and 7, so a change to the column order of
        // this table breaks the checks below.
        Statement st = db.prepare(QStringLiteral("SELECT * FROM [R_レセプト（領収書）]"));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), QStringLiteral("0001"));
        EXPECT_EQ(st.text(1), era->itemText(0));
        EXPECT_EQ(st.text(2), QStringLiteral("6"));
        EXPECT_FALSE(st.isNull(3)); // an empty box is an empty text
        EXPECT_EQ(st.text(3), QString());
        EXPECT_EQ(st.text(4), QStringLiteral("7"));
        EXPECT_EQ(st.money(5).wholeYen(), c.materialYen) << c.material;
        EXPECT_EQ(st.money(7).wholeYen(), c.otherYen) << c.other;
        EXPECT_EQ(st.text(6), U("O'Brien の湿布"));
        EXPECT_EQ(st.text(8), U("'ご来院'"));
        EXPECT_FALSE(st.step());
    }
    // Printing changes neither the sheet's receipt values nor the month database.
    EXPECT_NE(PrintOptions.領収書（その他名）, U("O'Brien の湿布"));
}

// The demo patient's receipt prints the month's amounts.
TEST_F(ReceiptConsentTest, ReceiptPdfShowsTheAmounts)
{
    PrintFrm *w = open(QStringLiteral("0001"));
    ASSERT_NE(w, nullptr);
    setReceipt(w, U("材料代"), QStringLiteral("1234"));
    button(w, U("Cmd_領収書発行"))->click();
    const ReportCallRecord r = ReportRecorder::lastCall();
    ASSERT_TRUE(r.failure.isEmpty()) << qPrintable(r.failure);
    Database db = printedWork();
    // The expected amounts are taken from the row the print wrote, so the test follows the demo
    // month's fee calculation and needs no fixed yen values.
    Statement st = db.prepare(QStringLiteral("SELECT 施術総料金, 一部負担額, 施術日数 FROM [R_レセプト] WHERE 患者ID='0001'"));
    ASSERT_TRUE(st.step());
    const qint64 total = st.money(0).wholeYen();
    const qint64 copay = st.money(1).wholeYen();
    // A zero would print as 0, which is found inside nearly any other number, so the PDF checks
    // below only mean something for amounts above zero.
    ASSERT_GT(total, 0);
    ASSERT_GT(copay, 0);
    const QString text = pdf(r);
    EXPECT_TRUE(text.contains(U("請求書兼領収書")));
    EXPECT_TRUE(text.contains(printed(total))) << qPrintable(text);
    EXPECT_TRUE(text.contains(printed(copay))) << qPrintable(text);
    EXPECT_TRUE(text.contains(printed(1234)));
    EXPECT_TRUE(text.contains(printed(copay + 1234))) << qPrintable(text); // 領収金額
    // The claim sub-tables were refilled after the claim row emptied them.
    EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM [R_レセプト（施術日）]"))->toInt(), 0);
}

// The amount-less receipt: after another patient's print, the claim row is this
// patient's (kind, co-payment) with its days, dates and amounts blanked, the
// sub-tables hold the placeholder rows, the receipt row only ID and era, and
// the PDF shows no amount.
TEST_F(ReceiptConsentTest, ReceiptWithoutAmountsIsThisPatientsAndPrintsNoAmount)
{
    PrintFrm *w = open(QStringLiteral("0002")); // acupuncture
    ASSERT_NE(w, nullptr);
    // This print fills the claim tables with the other patient's values first, so that anything
    // the later receipt fails to replace would show up as a wrong ID, kind or sub-table row.
    button(w, U("Cmd_レセプト"))->click();
    QTest::keyClick(w, Qt::Key_F5, Qt::ShiftModifier);
    // Objects released with deleteLater() go away only when their deferred delete event is
    // handled, so those events are sent here by hand before the next window is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    env.key(U("患者名"), Qt::Key_Escape);

    w = open(QStringLiteral("0001")); // massage with home visits
    ASSERT_NE(w, nullptr);
    setReceipt(w, U("材料代"), QStringLiteral("500"));
    setReceipt(w, U("その他名"), U("湿布"));
    setReceipt(w, U("その他"), QStringLiteral("300"));
    w->control<QPlainTextEdit>(U("領収書備考"))->setPlainText(U("備考"));
    const QString eraName = w->control<QComboBox>(U("年号"))->currentText();
    ReportRecorder::clear();
    button(w, U("Cmd_領収書金額なし"))->click();
    ASSERT_EQ(ReportRecorder::calls().size(), 1);
    const ReportCallRecord blank = ReportRecorder::lastCall();
    EXPECT_EQ(lastTemplate(), U("R_領収書.rpt"));
    EXPECT_EQ(blank.title, U("請求書兼領収書"));
    ASSERT_TRUE(blank.failure.isEmpty()) << qPrintable(blank.failure);

    Database db = printedWork();
    const auto count = [&](const char *table) {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(U(table)))->toInt();
    };
    Statement claim = db.prepare(QStringLiteral(
        "SELECT 患者ID, 施術種別, 一部負担額, 施術日数, 施術開始日, 施術終了日, 自己負担額, 施術報告書交付料, "
        "[（まる福）負担額], 施術総料金 FROM [R_レセプト]"));
    ASSERT_TRUE(claim.step());
    EXPECT_EQ(claim.text(0), QStringLiteral("0001"));
    EXPECT_EQ(claim.integer(1), 0);
    const qint64 copay = claim.money(2).wholeYen();
    EXPECT_GT(copay, 0); // this patient's, from the fee calculation run for the receipt
    EXPECT_EQ(claim.integer(3), 0);
    EXPECT_EQ(claim.text(4), QString());
    EXPECT_EQ(claim.text(5), QString());
    for (int i = 6; i <= 9; ++i)
        EXPECT_EQ(claim.money(i).wholeYen(), 0) << i;
    EXPECT_FALSE(claim.step());

    for (const char *empty : {"R_レセプト（施術日）", "R_レセプト（マッサージ）", "R_レセプト（鍼灸）"})
        EXPECT_EQ(count(empty), 0) << empty;
    EXPECT_EQ(count("R_レセプト（施術内容）"), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM [R_レセプト（施術内容）] WHERE 患者ID='0001' "
                                       "AND 施術1通所回数 IS NULL AND 施術1通所金額 IS NULL"))->toInt(), 1);
    Statement visit = db.prepare(QStringLiteral("SELECT 患者ID, 往療距離, 近距離金額 FROM [R_レセプト（往療）]"));
    ASSERT_TRUE(visit.step());
    EXPECT_EQ(visit.text(0), QStringLiteral("0001"));
    // The placeholder visit row takes its distance from the month's 往療基準距離 rather than from a
    // visit, and its amount stays null and not zero.
    EXPECT_EQ(visit.integer(1), env.month.scalar(QStringLiteral("SELECT 往療基準距離 FROM [M_管理]"))->toLongLong());
    EXPECT_TRUE(visit.isNull(2));
    EXPECT_FALSE(visit.step());
    Statement receipt = db.prepare(QStringLiteral("SELECT * FROM [R_レセプト（領収書）]"));
    ASSERT_TRUE(receipt.step());
    EXPECT_EQ(receipt.text(0), QStringLiteral("0001"));
    EXPECT_EQ(receipt.text(1), eraName);
    // Positions 2 to 8 are nulls here, unlike the receipt with amounts, where an empty box is
    // written as an empty text.
    for (int i = 2; i < 9; ++i)
        EXPECT_TRUE(receipt.isNull(i)) << i;
    EXPECT_FALSE(receipt.step());

    const QString text = pdf(blank);
    EXPECT_TRUE(text.contains(U("請求書兼領収書")));
    EXPECT_TRUE(text.contains(U("みさきの鍼灸マッサージ院"))) << qPrintable(text);
    // The last value is what the receipt total would be: the co-payment plus 500 and 300. All are
    // searched for in their printed form, with the thousands comma.
    for (const qint64 yen : {copay, qint64(500), qint64(300), copay + 800})
        EXPECT_FALSE(text.contains(printed(yen))) << yen << qPrintable(text);
    EXPECT_FALSE(text.contains(U("湿布")));

    // The receipt with amounts of the same patient right after: the same co-payment.
    button(w, U("Cmd_領収書発行"))->click();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT 一部負担額 FROM [R_レセプト]"))->toLongLong(), copay);
}

TEST_F(ReceiptConsentTest, AFailedReceiptShowsOneMessageAndNoPreview)
{
    PrintFrm *w = open(QStringLiteral("0001"));
    ASSERT_NE(w, nullptr);
    // The table is dropped after the window has opened, so that the failure comes from the print
    // itself. Neither button can write its receipt row then, and both must stop before a report
    // call is recorded.
    workTemplate().exec(QStringLiteral("DROP TABLE [R_レセプト（領収書）]"));
    for (const char *name : {"Cmd_領収書発行", "Cmd_領収書金額なし"}) {
        // The list of messages grows from round to round, so the count is taken anew before each
        // click and must rise by exactly one.
        const qsizetype shown = MessageService::shown().size();
        ReportRecorder::clear();
        button(w, U(name))->click();
        EXPECT_TRUE(ReportRecorder::calls().isEmpty()) << name;
        ASSERT_EQ(MessageService::shown().size(), shown + 1) << name;
        EXPECT_EQ(MessageService::lastShown().title, U("印刷"));
        EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical);
    }
}

// The consent boxes: neither ticked leaves the table alone; otherwise the row
// has the ticked blocks, and the ID and kind always.
TEST_F(ReceiptConsentTest, ConsentBlocksFollowTheBoxes)
{
    PrintFrm *w = open(QStringLiteral("0002")); // acupuncture
    ASSERT_NE(w, nullptr);
    auto *patient = w->control<QCheckBox>(U("Chk_同意書患者"));
    auto *clinic = w->control<QCheckBox>(U("Chk_同意書施術所"));
    EXPECT_TRUE(patient->isChecked());
    EXPECT_TRUE(clinic->isChecked());
    QPushButton *consent = button(w, U("Cmd_同意書"));

    // Neither: the message, and the shared work tables are left alone.
    Database shared = work();
    // The row with ID 9999 is a marker: if the refused print emptied or refilled the table, the ID
    // read back would be a different one or empty.
    shared.exec(QStringLiteral("INSERT INTO [R_同意書] (患者ID, 施術種別) VALUES('9999', 0)"));
    patient->setChecked(false);
    clinic->setChecked(false);
    ReportRecorder::clear();
    consent->click();
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());
    EXPECT_EQ(MessageService::lastShown().text, U("印刷する項目を選択してください。"));
    EXPECT_EQ(MessageService::lastShown().title, U("同意書"));
    EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical);
    EXPECT_EQ(consentRow(&shared).value(0), QStringLiteral("9999"));

    // The stored sheet's values, as the batch view gives them (the sheet is unchanged).
    Statement view = env.month.prepare(QStringLiteral(
        "SELECT 患者名, 生年月日（年号）, 生年月日（年）, 生年月日（月）, 生年月日（日）, 被保険者郵便番号, "
        "被保険者住所 FROM [Q_一括出力（同意書）] WHERE 患者ID='0002'"));
    ASSERT_TRUE(view.step());
    // The order matches columns 1 to 7 of the row: name, era, year, month, day, postal code,
    // address. Only the name is trimmed, because that is how the print writes it.
    const QStringList stored = {view.text(0).trimmed(), view.text(1), view.text(2), view.text(3),
                                view.text(4),           view.text(5), view.text(6)};
    const QStringList clinicValues = {CurrentInstitution.機関ｺｰﾄﾞ, CurrentInstitution.施術所名,
                                      CurrentInstitution.施術者名, CurrentInstitution.郵便番号,
                                      CurrentInstitution.所在地,   CurrentInstitution.電話番号};
    // An unticked patient block is not all empty: the era, second in the list, is written as 0 and
    // the other six as empty texts, not nulls.
    const QStringList emptyPatient = {QString(), QStringLiteral("0"), QString(), QString(), QString(), QString(), QString()};

    struct Case { bool patient, clinic; };
    for (const Case c : {Case{false, true}, Case{true, false}, Case{true, true}}) {
        patient->setChecked(c.patient);
        clinic->setChecked(c.clinic);
        ReportRecorder::clear();
        consent->click();
        ASSERT_EQ(ReportRecorder::calls().size(), 1) << c.patient << c.clinic;
        const QStringList row = consentRow();
        ASSERT_EQ(row.size(), 36);
        EXPECT_EQ(row[0], QStringLiteral("0002"));
        EXPECT_EQ(row.mid(1, 7), c.patient ? stored : emptyPatient) << c.patient << c.clinic;
        EXPECT_EQ(row[8], QStringLiteral("1")); // acupuncture
        // Columns 8 to 29 do not depend on the boxes: kind 1, the -1 in column 11 and empty texts
        // in the rest have to come out the same in all three rounds.
        EXPECT_EQ(row[11], QStringLiteral("-1"));
        for (int i : {9, 10})
            EXPECT_EQ(row[i], QString()) << i;
        for (int i = 12; i < 30; ++i)
            EXPECT_EQ(row[i], QString()) << i;
        EXPECT_EQ(row.mid(30), c.clinic ? clinicValues : QStringList(6, QString())) << c.patient << c.clinic;
        const ReportCallRecord r = ReportRecorder::lastCall();
        EXPECT_EQ(r.zoom, 2);
        EXPECT_EQ(r.marginSection, U("同意書"));
        EXPECT_TRUE(r.formulas.isEmpty());
        EXPECT_EQ(r.paper, ReportPaper::Template);
        EXPECT_TRUE(r.failure.isEmpty()) << qPrintable(r.failure);
    }
    EXPECT_TRUE(pdf(ReportRecorder::lastCall()).contains(U("みさきの鍼灸マッサージ院")));
}

// Unsaved edits print as shown: a massage sheet gives kind 0, empty birth-date
// boxes give 0, the name is right-trimmed and a pasted apostrophe is kept.
TEST_F(ReceiptConsentTest, ConsentFromUnsavedScreens)
{
    env.chooseMode(2);
    env.enterId(QStringLiteral("0001")); // massage
    // The changes stay in the edit boxes and nothing is saved, so a print that read the stored
    // sheet would bring back the old name and birth date.
    env.edit(U("患者名"))->setText(U("O'Hara 花子  "));
    env.edit(U("年"))->clear();
    env.edit(U("月"))->clear();
    env.edit(U("日"))->clear();
    PrintFrm *w = reopen();
    ASSERT_NE(w, nullptr);
    button(w, U("Cmd_同意書"))->click();
    const QStringList row = consentRow();
    ASSERT_EQ(row.size(), 36);
    EXPECT_EQ(row[1], U("O'Hara 花子"));
    // Columns 3 to 5 are the year, month and day. Emptied boxes give 0 here, whereas an unticked
    // patient block leaves empty texts in the same columns.
    EXPECT_EQ(row.mid(3, 3), (QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}));
    EXPECT_EQ(row[8], QStringLiteral("0"));
    EXPECT_TRUE(ReportRecorder::lastCall().failure.isEmpty()) << qPrintable(ReportRecorder::lastCall().failure);
}

// The form-style switch alone chooses the old consent form, also after 2024/09.
TEST_F(ReceiptConsentTest, ConsentFormStyle)
{
    const std::tuple<int, const char *, const char *> styles[] = {
        {0, "R_同意書（旧様式）.rpt", "同意書（旧様式）"},
        {1, "R_同意書.rpt", "同意書"},
    };
    PrintFrm *w = nullptr;
    for (const auto &[style, file, title] : styles) {
        // The style is written before the window is opened, and the second round opens it anew, so
        // both forms are checked with a window that started under its own setting.
        work().exec(QStringLiteral("UPDATE [M_様式設定] SET 同意書=?"), style);
        w = w ? reopen() : open(QStringLiteral("0001"));
        ASSERT_NE(w, nullptr);
        button(w, U("Cmd_同意書"))->click();
        EXPECT_EQ(lastTemplate(), U(file)) << style;
        EXPECT_EQ(ReportRecorder::lastCall().title, U(title)) << style;
        EXPECT_TRUE(ReportRecorder::lastCall().failure.isEmpty()) << qPrintable(ReportRecorder::lastCall().failure);
        QTest::keyClick(w, Qt::Key_F4, Qt::AltModifier);
    }
}

} // namespace
