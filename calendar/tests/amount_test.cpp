// The amount check: the fee inputs taken from the window, and a run that
// previews the month without writing the month database or Work.mdb.
#include "calendar/amountcheck.h"
#include "calendar/tests/calendarenv.h"
#include "report/printreport.h"
#include "report/tests/pdftext.h"
#include "storedsheet/save/sheetsnapshot.h"
#include "storedsheet/storedsheet.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace kb::calendar::test {
namespace {

// The base case the input tests start from: a massage sheet for October 2024 with three regions, a
// one-tenth burden, the clinic as place 0 and one home 2.5 km away as place 1. Each test then
// overrides the fields it is about.
AmountCheckInput massageInput()
{
    AmountCheckInput in;
    in.patientId = QStringLiteral("0001");
    in.currentMonth = QDate(2024, 10, 1);
    in.reportFeeUnit = Money::fromYen(300);
    in.sheet.kind = TreatmentKind::Massage;
    in.sheet.massageRegions = 3;
    in.sheet.burden = Burden::OneTenth;
    // Thirty cells although October has 31 days, which lets a test see what happens to the state's
    // day entries beyond the cells.
    in.cells.resize(30);
    in.places[0] = {0, QStringLiteral("施術所"), QStringLiteral("港町"), Distance(), 0, 0};
    // The last two values are the count and the special area flag, so this place lies in a special
    // area and the clinic does not.
    in.places[1] = {1, QStringLiteral("自宅"), QStringLiteral("浜町"), Distance::ofKm(2.5), 0, 1};
    return in;
}

// Follows a stored burden code through to its tenths. Codes are not tenths: 2 stands for three
// tenths and 3 for two tenths.
TEST(AmountInputsTest, BurdenCodesGiveTenths)
{
    struct Case
    {
        QVariant code;
        Burden burden;
        int tenths;
    };
    // Besides the known codes the table covers a text with a leading blank, an empty text, a null
    // and the unknown code 7. The last three give None. NoBurden also comes to 0 tenths but has to
    // stay a different value from None.
    const Case cases[] = {{0, Burden::OneTenth, 1},          {1, Burden::ElderlyThreeTenths, 3},
                          {2, Burden::ThreeTenths, 3},       {3, Burden::TwoTenths, 2},
                          {QStringLiteral(" 4"), Burden::ElderlyTwoTenths, 2}, {9, Burden::NoBurden, 0},
                          {QString(), Burden::None, 0},      {QVariant(), Burden::None, 0},
                          {7, Burden::None, 0}};
    for (const Case &c : cases) {
        const Burden burden = sheet::burdenOfStored(c.code).value_or(Burden::None); // None: the kind decides
        EXPECT_EQ(burden, c.burden) << c.code.toString().toStdString();
        EXPECT_EQ(sheet::burdenTenths(burden), c.tenths) << c.code.toString().toStdString();
    }
}

// Sends one massage sheet with three unlike days through prepareFeeState, then runs the same state
// again with changed input to see that nothing of the first run stays behind.
TEST(AmountInputsTest, MassageDaysPlacesAndFirstVisit)
{
    AmountCheckInput in = massageInput();
    in.sheet.massageRegions2 = 2;
    in.sheet.firstVisit = QDate(2024, 10, 12);
    in.sheet.reportIssued = true;
    // The boxes 後腰 (trunk) and 後左肩 (left arm) of the first set, 前右足 (right leg) of the second.
    const auto &names = sheet::bodyRegionNames();
    // Turns a region name into its chart position. The name must be spelled exactly as in
    // bodyRegionNames(), because an unknown one gives the position past the end.
    const auto box = [&names](const char *name) { return std::size_t(std::find(names.begin(), names.end(), QString::fromUtf8(name)) - names.begin()); };
    in.sheet.chart[box("後腰")] = true;
    in.sheet.chart[box("後左肩")] = true;
    in.sheet.chart2[box("前右足")] = true;
    in.初検料なし = true;
    // The 12th is fully filled: the second set becomes 施術 2, Group3 becomes 同一算定 3 and the text
    // "9" becomes 往療順 9. The name 自宅 matches place 1, which supplies the distance, address and
    // special area flag checked below.
    in.cells[11] = {true, false, true, true, days::TreatmentMark::SecondSet, days::VisitGroup::Group3, QStringLiteral("自宅"), QStringLiteral("9")};
    in.cells[12] = {false, false, true, false, days::TreatmentMark::None, {}, {}, {}}; // 温 alone is no treated day
    // The 14th names a place that is not in the table, so the name is kept while the place number
    // stays 0.
    in.cells[13] = {true, false, false, false, days::TreatmentMark::FirstSet, days::VisitGroup::None, QStringLiteral("どこか"), {}};

    FeeCalcState s;
    s.Days[30].日 = 31; // left over from an earlier run
    // The last argument comes back unchanged as 料金FLG; the second run passes 0.
    prepareFeeState(s, in, 2);
    EXPECT_EQ(s.施術種別, 0);
    EXPECT_EQ(s.料金FLG, 2);
    EXPECT_EQ(s.BurdenTenths, 1);
    EXPECT_EQ(s.ﾏｯｻｰｼﾞ部位数, 3);
    EXPECT_EQ(s.ﾏｯｻｰｼﾞ部位数2, 2);
    // Each set is reduced to five body parts: the trunk is position 0, the left arm position 2 and
    // the right leg position 3. A part is 1 when a box on it is ticked.
    EXPECT_EQ(s.RegionSet1, (std::array<int, 5>{1, 0, 1, 0, 0}));
    EXPECT_EQ(s.RegionSet2, (std::array<int, 5>{0, 0, 0, 1, 0}));
    EXPECT_EQ(s.DeformityPresent, 0); // no limb ticked
    EXPECT_EQ(s.変形徒手肢数, 0);
    EXPECT_EQ(s.FirstVisitDay, 12);
    // The tick for no first-examination fee sets this flag to 1 even though the first visit lies
    // in this month.
    EXPECT_EQ(s.初検料FLG, 1);
    EXPECT_EQ(s.ReportFee, Money::fromYen(300));
    EXPECT_EQ(s.Days[29].日, 30);
    // The 30 cells fill entries 0 to 29. Entry 30 held 31 before the call and must be cleared, or
    // an earlier run's day would be left in this month.
    EXPECT_EQ(s.Days[30].日, 0);

    const DayRecord &d12 = s.Days[11];
    EXPECT_EQ(d12.施術, 2);
    EXPECT_EQ(d12.温罨, 1);
    EXPECT_EQ(d12.同一算定, 3);
    EXPECT_EQ(d12.往療番号, 1);
    EXPECT_EQ(d12.距離, Distance::ofKm(2.5));
    EXPECT_EQ(d12.住所, QStringLiteral("浜町"));
    EXPECT_EQ(d12.特別地域FLG, 1);
    EXPECT_EQ(d12.往療順, 9);
    // The cell had 温 ticked, but the mark is dropped because the day has no treatment.
    EXPECT_EQ(s.Days[12].温罨, 0);
    EXPECT_EQ(s.Days[13].前患家名, QStringLiteral("どこか"));
    EXPECT_EQ(s.Days[13].往療番号, 0);
    EXPECT_EQ(s.Days[13].同一算定, 0);

    // A first visit in an earlier month, no report.
    in.sheet.firstVisit = QDate(2024, 9, 12);
    in.sheet.reportIssued = false;
    // The same state is used on purpose: the first-visit day must fall from 12 to 0 and the report
    // fee from 300 yen to nothing.
    prepareFeeState(s, in, 0);
    EXPECT_EQ(s.FirstVisitDay, 0);
    EXPECT_EQ(s.ReportFee, Money());
}

// Checks how an acupuncture sheet is translated: the content code gives the number of arts, and
// the electro marks are counted apart from the treatments.
TEST(AmountInputsTest, AcupunctureArtsAndElectroDays)
{
    // Pairs of content code and expected number of arts: codes 1 and 2 are a single art, code 3 is
    // both together.
    const QList<QPair<int, int>> arts = {{1, 1}, {2, 1}, {3, 2}};
    for (const auto &[content, count] : arts) {
        AmountCheckInput in = massageInput();
        in.sheet.kind = TreatmentKind::Acupuncture;
        in.sheet.acupunctureContent = content;
        in.sheet.electro.needle = true;
        // The first day has the electro mark without a treatment, the second has both. The day
        // keeps its 施術B of 1, yet the electro day count comes to 1, not 2.
        in.cells[0] = {false, true, false, false, days::TreatmentMark::None, {}, {}, {}};
        in.cells[1] = {true, true, true, false, days::TreatmentMark::FirstSet, {}, {}, {}};
        FeeCalcState s;
        prepareFeeState(s, in, 0);
        EXPECT_EQ(s.施術種別, 1);
        EXPECT_EQ(s.術数, count) << content;
        EXPECT_EQ(s.電気針FLG, 1);
        EXPECT_EQ(s.ElectroDayCount, 1);
        EXPECT_EQ(s.Days[0].施術, 0);
        EXPECT_EQ(s.Days[0].施術B, 1);
        // The base input still carries three massage regions; they must not reach the state of an
        // acupuncture sheet.
        EXPECT_EQ(s.ﾏｯｻｰｼﾞ部位数, 0);
    }
}

// Puts the report template into the test installation. QFile::copy does not overwrite, so a second
// call in the same environment returns false.
bool installTemplate(CalendarEnv &env)
{
    const QString name = QString::fromUtf16(AmountCheckTemplate);
    return QFile::copy(QStringLiteral(KERBORA_SOURCE_DIR "/calendar/templates/") + name,
                       env.install->reportsFolder() + QLatin1Char('/') + name);
}

// Clicks 金額確認 with the report engine recording into the folder.
void runRecorded(CalendarWindow *w, const QString &folder)
{
    ReportRecorder::start(folder);
    // Messages left from loading the sheet are dropped, so what a test finds afterwards came from
    // this click.
    MessageService::clearShown();
    control<QPushButton>(w, QStringLiteral("Cmd_金額確認"))->click();
    ReportRecorder::stop();
}

// Fingerprint of a whole file, used to show that it did not change. A file that cannot be opened
// gives an empty array.
QByteArray hashOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Runs the check on a month with an unsaved tick and looks at three things: the report call, the
// printed text, and that both database files and the window are as they were.
TEST(AmountCheckTest, PreviewsTheMonthOnScreenAndWritesNothing)
{
    CalendarEnv env;
    ASSERT_TRUE(installTemplate(env));
    // Massage with deformity marked but no limbs; an issued report.
    env.addSheet(QStringLiteral("0001"), {{QStringLiteral("変形徒手肢数"), 0}}, {{3}, {4}});
    env.addIllness(QStringLiteral("0001"), 5, 6, 4, 1);
    // Typed as "1", the ID is padded to "0001", the sheet added above.
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    dayControl<QPushButton>(w, "施術A", 9)->click(); // the 10th, not saved

    const QString monthPath = env.install->monthDbPath();
    // Taken after loading and ticking, right before the check, so a difference later can only have
    // arisen during the check.
    const QByteArray month = hashOf(monthPath), work = hashOf(env.install->workDbPath());
    QTemporaryDir out;
    runRecorded(w, out.path());

    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
    ASSERT_EQ(ReportRecorder::calls().size(), 1);
    const ReportCallRecord call = ReportRecorder::lastCall();
    EXPECT_TRUE(call.failure.isEmpty()) << qPrintable(call.failure);
    EXPECT_TRUE(call.templatePath.endsWith(QStringLiteral("/Reports/") + QString::fromUtf16(AmountCheckTemplate)));
    EXPECT_EQ(call.title, QStringLiteral("金額確認"));
    EXPECT_EQ(call.fileName, QStringLiteral("金額確認_0001_患者0001_2024年10月"));
    EXPECT_EQ(call.window, QRect(0, 0, 800, 700));
    EXPECT_EQ(call.zoom, 2); // the whole page width, totals included
    EXPECT_TRUE(call.reducedButtons);
    EXPECT_EQ(call.output, ReportOutput::Preview);
    ASSERT_EQ(call.formulas.size(), 1);
    EXPECT_EQ(call.formulas[0].first, QStringLiteral("患者名"));
    EXPECT_EQ(call.formulas[0].second.toString(), QStringLiteral("患者0001"));

    const QString text = kb::test::pdfTextCompact(call.pdfPath);
    EXPECT_TRUE(text.contains(QStringLiteral("金額確認"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("患者0001"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("合計金額"))) << qPrintable(text);

    // Comparing whole files catches a write to any table, not just to the calendar rows.
    EXPECT_EQ(hashOf(monthPath), month);
    EXPECT_EQ(hashOf(env.install->workDbPath()), work);
    EXPECT_TRUE(w->isLoaded());
    // The unsaved tick on the 10th must survive the check, which reads the window without
    // reloading it.
    EXPECT_TRUE(w->dayCells()[9].施術A);
}

// A value the amount check cannot print (a character no installed face
// draws) is refused naming the one patient, as the sheet's print names it.
TEST(AmountCheckTest, AValueItCannotPrintNamesThePatient)
{
    CalendarEnv env;
    ASSERT_TRUE(installTemplate(env));
    // U+10FFFD is a private-use character outside the basic plane, so the QString stores it as two
    // code units. That is why the expected message takes right(2) to get the one character.
    const QString name = QStringLiteral("患者") + QString::fromUcs4(U"\U0010FFFD");
    env.addSheet(QStringLiteral("0001"), {{QStringLiteral("患者名"), name}}, {{3}});
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    QTemporaryDir out;
    runRecorded(w, out.path());
    // Exactly one message is expected, so the failure must not be reported a second time on its
    // way up.
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_TRUE(MessageService::lastShown().text.contains(
        QStringLiteral("[患者名]の「%1」の「%2」（U+10FFFD）を印字できるフォントがありません。（患者：0001 %1）")
            .arg(name, name.right(2))))
        << qPrintable(MessageService::lastShown().text);
}

// Three months priced by hand from the October 2024 ordinary fees: massage
// 450 yen a region, deformity correction 470 a limb, acupuncture with two arts
// 1,770 and electrotherapy 100 a day, the report fee 300. Each has two stored
// days and one day ticked on screen but not saved, which is priced too.
struct PricedMonth
{
    const char *name;
    QVariantMap sheet;
    int reportFlag;
    QStringList expected;   // amounts and fee lines on the preview
    QStringList absent;     // fee lines that must not show
    int hot;                // the third mark on a treated day
};

// Prices whole months through the window and reads the amounts back from the preview. The 負担割合
// values in the sheets are stored codes: 2 is charged at three tenths and 0 at one tenth.
TEST(AmountCheckTest, PricesHandBuiltMonths)
{
    const QString 術 = QStringLiteral("施術種別");
    const QList<PricedMonth> months = {
        // 3 days × (3 regions × 450 + 2 limbs × 470) = 6,870; 3割 2,061.
        {"massage with deformity",
         {{術, 0}, {QStringLiteral("変形徒手肢数"), 2}, {QStringLiteral("変形徒手（右上肢）"), 1},
          {QStringLiteral("変形徒手（左上肢）"), 1}, {QStringLiteral("負担割合"), 2}},
         0,
         {QStringLiteral("6,870円"), QStringLiteral("2,061円"), QStringLiteral("変形徒手矯正術"),
          QStringLiteral("施術1通所")},
         {QStringLiteral("施術2通所"), QStringLiteral("電療料")},
         0},
        // 3 days × (1,770 + 100) = 5,610; 1割 561.
        {"acupuncture with electrotherapy",
         {{術, 1}, {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 3}, {QStringLiteral("鍼灸電療"), QStringLiteral("100")},
          {QStringLiteral("負担割合"), 0}},
         0,
         {QStringLiteral("5,610円"), QStringLiteral("561円"), QStringLiteral("電療料"), QStringLiteral("施術2通所")},
         {QStringLiteral("変形徒手矯正術"), QStringLiteral("施術1通所")},
         1},
        // The same month with the report issued: 5,910; 1割 591.
        {"acupuncture with the report fee",
         {{術, 1}, {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 3}, {QStringLiteral("鍼灸電療"), QStringLiteral("100")},
          {QStringLiteral("負担割合"), 0}},
         1,
         {QStringLiteral("5,910円"), QStringLiteral("591円"), QStringLiteral("300円")},
         {},
         1},
    };
    for (const PricedMonth &m : months) {
        SCOPED_TRACE(m.name);
        // A new environment for each month, so no rows or settings carry over from the previous
        // one.
        CalendarEnv env;
        ASSERT_TRUE(installTemplate(env));
        {
            // The fee is set explicitly so that the 5,910 yen month does not rest on a default.
            // The braces end the life of this database object before the sheet is added and the
            // window loads.
            Database d = env.db();
            d.exec(QStringLiteral("UPDATE M_管理 SET 施術報告書交付料=300"));
        }
        env.addSheet(QStringLiteral("0001"), m.sheet, {{3, 1, 1, m.hot}, {4, 1, 1, m.hot}});
        env.addIllness(QStringLiteral("0001"), 5, 6, 4, 1, {{QStringLiteral("施術報告書FLG"), m.reportFlag}});
        CalendarWindow *w = env.load(QStringLiteral("1"));
        ASSERT_NE(w, nullptr);
        // The third priced day. With treatment alone here, the acupuncture month would come to
        // 5,510 yen, one electro fee of 100 short of the expected 5,610.
        dayControl<QPushButton>(w, "施術A", 9)->click(); // ticks the day's other marks too

        QTemporaryDir out;
        runRecorded(w, out.path());
        // An ASSERT leaves the whole test, so a month that shows a message also stops the months
        // after it; the EXPECT lines below let the rest go on.
        ASSERT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
        ASSERT_EQ(ReportRecorder::calls().size(), 1);
        const QString text = kb::test::pdfTextCompact(ReportRecorder::lastCall().pdfPath);
        for (const QString &t : m.expected)
            EXPECT_TRUE(text.contains(t)) << qPrintable(t) << "\n" << qPrintable(text);
        // Fee lines of the other kind of treatment must be missing altogether, which the totals
        // alone would not show.
        for (const QString &t : m.absent)
            EXPECT_FALSE(text.contains(t)) << qPrintable(t) << "\n" << qPrintable(text);
    }
}

// The template is deliberately not installed, so the report cannot be made. The user gets a single
// message and the loaded sheet stays open.
TEST(AmountCheckTest, AMissingTemplateShowsOneMessageAndKeepsTheWindow)
{
    CalendarEnv env;
    env.addSheet(QStringLiteral("0001"), {}, {{3}});
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    QTemporaryDir out;
    runRecorded(w, out.path());
    EXPECT_EQ(MessageService::shown().size(), 1);
    EXPECT_TRUE(w->isLoaded());
}

} // namespace
} // namespace kb::calendar::test
