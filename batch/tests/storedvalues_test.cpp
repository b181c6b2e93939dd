// Stored values that no document can print as they stand, on every print
// path of R_一括出力 (個別印刷's documents, the batch preview and direct
// print, the receipt batch): each is refused naming the patient, the box and
// the value, and nothing is shown or printed; a batch shows or prints all
// its ticked groups or none.
#include "batch/batchrun.h"
#include "batch/individualprint.h"
#include "batch/mein_frm.h"
#include "batch/tests/printfixture.h"
#include "platform/messageservice.h"
#include "report/printreport.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <string_view>

using namespace kb;
using namespace kb::batch;

namespace {

using D = PatientDocument;

class StoredValuesTest : public test::PrintingTest
{
protected:
    static void tickAll(MEIN_Frm *w)
    {
        for (const DocumentGroupInfo &g : documentGroups())
            w->findChild<QCheckBox *>(g.checkBox)->setChecked(true);
    }
    // What one print did: the messages it showed, and whether any document
    // was shown or went to the printer.
    struct Outcome
    {
        QList<MessageRequest> shown;
        int documents = 0; // reports previewed or printed
    };
    static Outcome run(const std::function<void()> &print)
    {
        MessageService::clearShown();
        ReportRecorder::clear();
        print();
        Outcome out;
        for (const ReportCallRecord &r : ReportRecorder::calls())
            out.documents += r.pdfPath.isEmpty() ? 0 : 1;
        for (const MessageRequest &m : MessageService::shown()) {
            // The paper prompts and the receipt batch's question are answered Yes.
            if (m.title != QStringLiteral("印刷開始") && m.title != QStringLiteral("印刷"))
                out.shown << m;
        }
        return out;
    }
    void answerEveryPromptYes()
    {
        MessageService::setResponder([](const MessageRequest &m) {
            return m.buttons == MsgButtons::YesNoCancel ? MsgResult::Yes
                   : m.buttons == MsgButtons::OkCancel  ? MsgResult::Ok
                                                        : MsgResult::Ok;
        });
    }
    ~StoredValuesTest() override { MessageService::setResponder({}); }

    // Patient 0002's row of the table with the values set, the row as it was
    // kept for putBack().
    void store(const char *table, const char *set)
    {
        fx->month.exec(QStringLiteral("CREATE TABLE [保存] AS SELECT * FROM [%1] WHERE [患者ID]='0002'")
                           .arg(QString::fromUtf8(table)));
        fx->month.exec(QStringLiteral("UPDATE [%1] SET %2 WHERE [患者ID]='0002'")
                           .arg(QString::fromUtf8(table), QString::fromUtf8(set)));
    }
    void putBack(const char *table)
    {
        fx->month.exec(QStringLiteral("DELETE FROM [%1] WHERE [患者ID]='0002'").arg(QString::fromUtf8(table)));
        fx->month.exec(QStringLiteral("INSERT INTO [%1] SELECT * FROM [保存]").arg(QString::fromUtf8(table)));
        fx->month.exec(QStringLiteral("DROP TABLE [保存]"));
    }
    // Nothing shown or printed, and one message naming patient 0002, the box
    // and the value.
    static void expectRefused(const Outcome &out, const char *box, const char *value)
    {
        EXPECT_EQ(out.documents, 0);
        ASSERT_EQ(out.shown.size(), 1);
        const QString &text = out.shown[0].text;
        EXPECT_EQ(out.shown[0].icon, MsgIcon::Critical);
        EXPECT_TRUE(text.contains(QStringLiteral("患者：0002 国保二郎"))) << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("[%1]").arg(QString::fromUtf8(box)))) << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("「%1」").arg(QString::fromUtf8(value)))) << qPrintable(text);
    }
};

// Every stored value out of range, on every print path: the one message names
// the patient (ID and name), the box and the value, and no document is shown
// or printed. The まる福 amount is charged by every document but the consent
// form; the insurer number is refused by the forms that print it in digit
// boxes, and the patient's other documents print.
TEST_F(StoredValuesTest, EveryValueOnEveryPathIsRefusedNamingThePatient)
{
    const D allButConsent[] = {D::RecordFront, D::RecordBack,   D::Claim,   D::Welfare,   D::VisitBreakdown,
                               D::ConditionStatement, D::TreatmentReport, D::Receipt, D::Copayment};
    const QList<D> charging(std::begin(allButConsent), std::end(allButConsent));
    const struct
    {
        const char *table, *set; // patient 0002's stored value
        const char *box, *value;
        QList<D> refusedDocuments; // of 個別印刷; the others print
        bool refusesTheBatch, refusesTheReceiptBatch;
        const char *place = nullptr; // the E_往療 row's place, which the refusal names too
        int regions2 = 0;            // ﾏｯｻｰｼﾞ部位数2 while the case stands (0002 has none)
    } cases[] = {
        // Money below zero, with a fraction, past its places.
        {"E_受療者票", "[（まる福）自己負担]=2, [（まる福）自己負担額]=-500", "自己負担額", "-500", charging, true, true},
        {"E_受療者票", "[（まる福）自己負担]=2, [（まる福）自己負担額]=500.5", "自己負担額", "500.5", charging, true, true},
        {"E_受療者票", "[（まる福）自己負担]=2, [（まる福）自己負担額]=12345", "自己負担額", "12345", charging, true, true},
        // The receipt's own: printed by no group of the batch.
        {"E_受療者票", "[領収書（材料代）]=-500", "材料代", "-500", {D::Receipt}, false, true},
        {"E_受療者票", "[領収書（その他）]=12.5", "その他", "12.5", {D::Receipt}, false, true},
        // A date out of range.
        {"E_受療者票", "[領収書（年号）]='5', [領収書（年）]='6', [領収書（月）]='13', [領収書（日）]='1'", "月", "13",
         {D::Receipt}, false, true},
        // An era code that names no era: the receipt would print no era.
        {"E_受療者票", "[領収書（年号）]=9, [領収書（年）]='8', [領収書（月）]='12', [領収書（日）]='10'", "年号", "9",
         {D::Receipt}, false, true},
        // An era code of a date that names no era: its date would print
        // without one.
        {"E_受療者票（傷病等）", "[初療年月日（年号）]=9", "初療年月日（年号）", "9", charging, true, true},
        {"E_受療者票（保険証）", "[資格取得（年号）]=7", "資格取得（年号）", "7", charging, true, true},
        // A code no choice of its box stands for, which the sheet would show,
        // save and print as another.
        {"E_受療者票", "[負担割合]=7", "負担割合", "7", charging, true, true},
        {"E_受療者票", "[温罨法等]=5", "温罨法等", "5", charging, true, true},
        {"E_受療者票", "[（まる福）自己負担]='a'", "（まる福）自己負担", "a", charging, true, true},
        {"E_受療者票（傷病等）", "[発病原因]=7", "発病原因", "7", charging, true, true},
        {"E_受療者票（傷病等）", "[施術報告書FLG]=3", "施術報告書FLG", "3", charging, true, true},
        {"E_受療者票（保険証）", "[性別]=3", "被保険者性別", "3", charging, true, true},
        // An acupuncture content M_鍼灸施術 lacks, and the flags of the
        // print window the sheet would print as unticked.
        {"E_受療者票", "[施術種別]=1, [鍼灸施術内容ｺｰﾄﾞ]=7", "鍼灸施術内容ｺｰﾄﾞ", "7", charging, true, true},
        {"E_受療者票", "[委任欄氏名FLG]=3", "委任欄氏名FLG", "3", charging, true, true},
        {"E_受療者票", "[福祉施術所名FLG]=2", "福祉施術所名FLG", "2", charging, true, true},
        // A body-chart box the load would show unticked, and a home-visit
        // place's special-area flag the fees would take for none.
        {"E_受療者票（人体図）", "[前右腕]=3", "前右腕", "3", charging, true, true},
        // A box of the second set is one only with a second region count:
        // without, the set holds nothing and its code is no one's.
        {"E_受療者票（人体図）", "[前右腕2]=3", "前右腕2", "3", charging, true, true, nullptr, 2},
        {"E_受療者票（人体図）", "[前右腕2]=3", "前右腕2", "3", {}, false, false},
        {"E_往療", "[特別地域FLG]=2", "特別地域FLG", "2", charging, true, true, "北の家"},
        {"E_往療", "[特別地域FLG]=1.5", "特別地域FLG", "1.5", charging, true, true, "北の家"},
        // Too long for the digit boxes of the forms that print it.
        {"E_受療者票（保険証）", "[保険者番号]='3939001512345'", "保険者番号", "3939001512345",
         {D::RecordFront, D::Claim, D::Welfare}, true, false},
        {"E_受療者票", "[（まる福）受給者番号]='123456789'", "（まる福）受給者番号", "123456789", {D::Welfare}, true, false},
    };
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    answerEveryPromptYes();
    IndividualPrintInput one;
    one.patientId = QStringLiteral("0002");
    one.w_保険種別CD = QStringLiteral("2");
    one.まる福種別 = QStringLiteral("3");
    one.consentPatient = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        // Patient 0002 has home visits; its one place, before the value is set.
        if (c.place)
            fx->month.exec(QStringLiteral("INSERT INTO [E_往療] ([患者ID],[行],[往療ID],[前患家名],[住所],[距離],[特別地域FLG]) "
                                          "VALUES('0002',1,'1',?,'',2,0)"),
                           QString::fromUtf8(c.place));
        if (c.regions2)
            fx->month.exec(QStringLiteral("UPDATE [E_受療者票] SET [ﾏｯｻｰｼﾞ部位数2]=? WHERE [患者ID]='0002'"), c.regions2);
        store(c.table, c.set);
        const auto refused = [&](const Outcome &out, const char *path) {
            SCOPED_TRACE(path);
            expectRefused(out, c.box, c.value);
            if (c.place && !out.shown.isEmpty())
                EXPECT_TRUE(out.shown[0].text.contains(QString::fromUtf8(c.place))) << qPrintable(out.shown[0].text);
        };
        for (int d = 0; d <= int(D::Consent); ++d) {
            const D document = D(d);
            SCOPED_TRACE(documentButton(document).toStdString());
            const Outcome out = run([&] { printPatientDocument(w->values(), document, one, w); });
            if (c.refusedDocuments.contains(document)) {
                refused(out, "個別印刷");
                continue;
            }
            // Printed, or said to have no data.
            for (const MessageRequest &m : out.shown)
                EXPECT_FALSE(m.text.contains(QString::fromUtf8(c.value))) << qPrintable(m.text);
        }
        for (const char *button : {"Cmd_プレビュー", "Cmd_印刷開始"}) {
            tickAll(w);
            if (c.refusesTheBatch) {
                refused(run([&] { click(w, button); }), button);
                continue;
            }
            // No group prints the receipt: the preview shows every group.
            if (std::string_view(button) == "Cmd_プレビュー") {
                const Outcome out = run([&] { click(w, button); });
                EXPECT_TRUE(out.shown.isEmpty()) << qPrintable(out.shown.value(0).text);
                EXPECT_EQ(out.documents, DocumentGroupCount);
            }
        }
        // Every receipt, whatever its total.
        w->findChild<QCheckBox *>(QStringLiteral("Chk_領収書"))->setChecked(false);
        for (const char *button : {"Cmd_領収書プレビュー", "Cmd_領収書印刷"}) {
            const Outcome out = run([&] { click(w, button); });
            if (c.refusesTheReceiptBatch)
                refused(out, button);
            else
                EXPECT_EQ(out.documents, 1) << button;
        }
        putBack(c.table);
        if (c.regions2)
            fx->month.exec(QStringLiteral("UPDATE [E_受療者票] SET [ﾏｯｻｰｼﾞ部位数2]=NULL WHERE [患者ID]='0002'"));
        if (c.place)
            fx->month.exec(QStringLiteral("DELETE FROM [E_往療] WHERE [患者ID]='0002'"));
    }
    // The values mended, every path prints.
    tickAll(w);
    const Outcome preview = run([&] { click(w, "Cmd_プレビュー"); });
    EXPECT_TRUE(preview.shown.isEmpty());
    EXPECT_EQ(preview.documents, DocumentGroupCount);
}

// Each group ticked alone, in the preview and in the direct print: the groups
// whose form prints a value too long for its digit boxes refuse it naming the
// patient, box and value, and show or print nothing; a まる福 amount no box
// takes refuses every group, each of which charges the sheet; the other
// groups print.
TEST_F(StoredValuesTest, EachGroupAloneRefusesWhatItsFormCannotPrint)
{
    using G = DocumentGroup;
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    answerEveryPromptYes();
    QList<G> everyGroup;
    for (const DocumentGroupInfo &g : documentGroups())
        everyGroup << g.group;
    const struct
    {
        const char *table, *set; // patient 0002's (国保, まる福 kind 3)
        const char *box, *value;
        QList<G> refusing;
    } cases[] = {
        {"E_受療者票（保険証）", "[保険者番号]='3939001512345'", "保険者番号", "3939001512345",
         {G::RecordFront, G::Welfare, G::Claim国民健保}},
        {"E_受療者票", "[（まる福）受給者番号]='123456789'", "（まる福）受給者番号", "123456789", {G::Welfare}},
        {"E_受療者票", "[（まる福）自己負担]=2, [（まる福）自己負担額]=-500", "自己負担額", "-500", everyGroup},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        store(c.table, c.set);
        for (const DocumentGroupInfo &g : documentGroups()) {
            SCOPED_TRACE(g.checkBox.toStdString());
            for (const char *button : {"Cmd_プレビュー", "Cmd_印刷開始"}) {
                SCOPED_TRACE(button);
                for (const DocumentGroupInfo &other : documentGroups())
                    w->findChild<QCheckBox *>(other.checkBox)->setChecked(other.group == g.group);
                const Outcome out = run([&] { click(w, button); });
                if (!c.refusing.contains(g.group)) {
                    // Printed, or said to have nothing to print.
                    for (const MessageRequest &m : out.shown)
                        EXPECT_FALSE(m.text.contains(QString::fromUtf8(c.value))) << qPrintable(m.text);
                    continue;
                }
                expectRefused(out, c.box, c.value);
            }
        }
        putBack(c.table);
    }
}

// A batch of 30 patients whose 17th holds a value no document prints: in the
// preview and in the direct print nothing is shown or printed, not even the
// groups before the one whose form refuses it, and the message names the
// patient.
TEST_F(StoredValuesTest, ABatchWhose17thPatientIsBadShowsAndPrintsNothing)
{
    QList<test::FixtureSheet> sheets;
    for (int i = 1; i <= 30; ++i) {
        const QByteArray id = QByteArray::number(i).rightJustified(4, '0');
        sheets << test::printablePatient(id.constData(), "患者", 1 + i % 7, i % 5);
        sheets.last().name = QStringLiteral("患者%1").arg(i);
    }
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1), 1, sheets);
    ASSERT_NE(w, nullptr);
    answerEveryPromptYes();
    const struct
    {
        const char *table, *set, *value;
    } cases[] = {
        // 0017 has welfare kind 2: the まる福 group prints it.
        {"E_受療者票", "[（まる福）自己負担]=2, [（まる福）自己負担額]=500.5", "500.5"},
        {"E_受療者票", "[（まる福）自己負担]=2, [（まる福）自己負担額]=-500", "-500"},
        // Refused by the まる福 group's form, after both 施術録 groups.
        {"E_受療者票", "[（まる福）受給者番号]='123456789'", "123456789"},
        // Refused by the claim group of 市町村共済 (kind 4), after three claim groups.
        {"E_受療者票（保険証）", "[保険者番号]='3939001512345'", "3939001512345"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        fx->month.exec(QStringLiteral("UPDATE [%1] SET %2 WHERE [患者ID]='0017'")
                           .arg(QString::fromUtf8(c.table), QString::fromUtf8(c.set)));
        for (const char *button : {"Cmd_プレビュー", "Cmd_印刷開始"}) {
            SCOPED_TRACE(button);
            tickAll(w);
            const Outcome out = run([&] { click(w, button); });
            EXPECT_EQ(out.documents, 0);
            ASSERT_EQ(out.shown.size(), 1);
            EXPECT_TRUE(out.shown[0].text.contains(QStringLiteral("患者：0017 患者17"))) << qPrintable(out.shown[0].text);
            EXPECT_TRUE(out.shown[0].text.contains(QString::fromUtf8(c.value))) << qPrintable(out.shown[0].text);
            // No paper prompt was shown either: the run was refused before its first group.
            EXPECT_EQ(MessageService::shown().size(), 1);
        }
        fx->month.exec(QStringLiteral("UPDATE [E_受療者票] SET [（まる福）自己負担]=0, [（まる福）自己負担額]=0, "
                                      "[（まる福）受給者番号]='1234567' WHERE [患者ID]='0017'"));
        fx->month.exec(QStringLiteral("UPDATE [E_受療者票（保険証）] SET [保険者番号]='12345678' WHERE [患者ID]='0017'"));
    }
    tickAll(w);
    const Outcome printed = run([&] { click(w, "Cmd_印刷開始"); });
    EXPECT_TRUE(printed.shown.isEmpty()) << qPrintable(printed.shown.value(0).text);
    EXPECT_EQ(printed.documents, DocumentGroupCount);
}

} // namespace

namespace {

// Every print path of the batch program, for patient 0002 where one is asked:
// each document of 個別印刷, the batch preview and direct print of every
// group, and the receipt batch's preview and print.
struct PathOutcome
{
    std::string path;
    QList<MessageRequest> shown;
    int documents = 0;
};

class OwnedValuesTest : public StoredValuesTest
{
protected:
    QList<PathOutcome> everyPath(MEIN_Frm *w)
    {
        QList<PathOutcome> out;
        const auto add = [&](const std::string &path, const Outcome &o) { out.append({path, o.shown, o.documents}); };
        IndividualPrintInput one;
        one.patientId = QStringLiteral("0002");
        // The kind the window shows: the sheet's.
        one.w_保険種別CD =
            fx->month.scalar(QStringLiteral("SELECT [保険種別ｺｰﾄﾞ] FROM [E_受療者票] WHERE [患者ID]='0002'"))->toString();
        one.まる福種別 = QStringLiteral("3");
        one.consentPatient = true;
        for (int d = 0; d <= int(D::Consent); ++d) {
            const D document = D(d);
            add("個別印刷 " + documentButton(document).toStdString(),
                run([&] { printPatientDocument(w->values(), document, one, w); }));
        }
        for (const char *button : {"Cmd_プレビュー", "Cmd_印刷開始"}) {
            tickAll(w);
            add(button, run([&] { click(w, button); }));
        }
        w->findChild<QCheckBox *>(QStringLiteral("Chk_領収書"))->setChecked(false);
        for (const char *button : {"Cmd_領収書プレビュー", "Cmd_領収書印刷"})
            add(button, run([&] { click(w, button); }));
        return out;
    }
    void setInstitution(const char *set)
    {
        fx->month.exec(QStringLiteral("CREATE TABLE [保存] AS SELECT * FROM [M_機関]"));
        fx->month.exec(QStringLiteral("UPDATE [M_機関] SET %1 WHERE 機関ID=1").arg(QString::fromUtf8(set)));
    }
    void putInstitutionBack()
    {
        fx->month.exec(QStringLiteral("DELETE FROM [M_機関]"));
        fx->month.exec(QStringLiteral("INSERT INTO [M_機関] SELECT * FROM [保存]"));
        fx->month.exec(QStringLiteral("DROP TABLE [保存]"));
    }
};

// A character no installed face draws (a code point of a private area).
const QString NoFace = QString::fromUcs4(U"\U0010FFFD");

// Every value of the institution that a document prints and that it cannot
// print as stored, on every print path: each refusal names the institution's
// box in 施設届出, where it is mended, never a patient (whose sheet holds
// nothing to mend), and each path names it alike; nothing is shown or
// printed where it is refused.
TEST_F(OwnedValuesTest, TheInstitutionsValuesAreRefusedNamingItsBoxInTheInstitutionWindow)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    answerEveryPromptYes();
    const struct
    {
        QString set;   // M_機関's values
        QString where; // what every refusal names
        QString value;
        QStringList refusingPaths; // at least these refuse
    } cases[] = {
        // Too long for the seven boxes of the claims.
        {QStringLiteral("[口座番号]='12345678'"), QStringLiteral("施設届出（機関ID 1）の[口座番号]"),
         QStringLiteral("12345678"), {QStringLiteral("Cmd_プレビュー"), QStringLiteral("Cmd_印刷開始")}},
        {QStringLiteral("[代理人口座番号]='87654321'"), QStringLiteral("施設届出（機関ID 1）の[代理人・口座番号]"),
         QStringLiteral("87654321"), {QStringLiteral("Cmd_プレビュー"), QStringLiteral("Cmd_印刷開始")}},
        // A kind code none of the claim's options is.
        {QStringLiteral("[代理人預金種別]=9"), QStringLiteral("施設届出（機関ID 1）の[代理人・預金種別]"),
         QStringLiteral("9"), {QStringLiteral("Cmd_プレビュー"), QStringLiteral("Cmd_印刷開始")}},
        // A character no face draws, in the name every claim and receipt prints.
        {QStringLiteral("[施術所名]='ひまわり") + NoFace + QStringLiteral("治療院'"),
         QStringLiteral("施設届出（機関ID 1）の[施術所名]"), QStringLiteral("ひまわり") + NoFace + QStringLiteral("治療院"),
         {QStringLiteral("Cmd_プレビュー"), QStringLiteral("Cmd_印刷開始"), QStringLiteral("Cmd_領収書プレビュー"),
          QStringLiteral("Cmd_領収書印刷")}},
        // The code the consent form prints whole under its half-width name
        // and the claims by its last seven characters.
        {QStringLiteral("[機関ｺｰﾄﾞ]='3") + NoFace + QStringLiteral("123'"), QStringLiteral("施設届出（機関ID 1）の[機関コード]"),
         QStringLiteral("3") + NoFace + QStringLiteral("123"),
         {QStringLiteral("個別印刷 Cmd_同意書"), QStringLiteral("個別印刷 Cmd_レセプト"), QStringLiteral("Cmd_プレビュー")}},
        // The bank, which the welfare claim prints within its account text.
        {QStringLiteral("[金融機関名]='岬野") + NoFace + QStringLiteral("'"), QStringLiteral("施設届出（機関ID 1）の[金融機関名]"),
         QStringLiteral("岬野") + NoFace, {QStringLiteral("個別印刷 Cmd_まる福"), QStringLiteral("Cmd_プレビュー")}},
        // The practitioner's name, which every claim and the receipt print.
        {QStringLiteral("[施術者名]='岬野") + NoFace + QStringLiteral("'"), QStringLiteral("施設届出（機関ID 1）の[施術者名]"),
         QStringLiteral("岬野") + NoFace, {QStringLiteral("個別印刷 Cmd_レセプト"), QStringLiteral("Cmd_領収書プレビュー")}},
        // The practitioner's number and the practice's address on the claims.
        {QStringLiteral("[登録記号番号]='岬") + NoFace + QStringLiteral("-1'"), QStringLiteral("施設届出（機関ID 1）の[登録記号番号]"),
         QStringLiteral("岬") + NoFace + QStringLiteral("-1"),
         {QStringLiteral("個別印刷 Cmd_レセプト"), QStringLiteral("Cmd_プレビュー")}},
        {QStringLiteral("[所在地]='岬野市") + NoFace + QStringLiteral("'"), QStringLiteral("施設届出（機関ID 1）の[所在地]"),
         QStringLiteral("岬野市") + NoFace, {QStringLiteral("個別印刷 Cmd_レセプト"), QStringLiteral("Cmd_プレビュー")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set.toStdString());
        setInstitution(c.set.toUtf8().constData());
        ASSERT_TRUE(w->values().print.readInstitution()); // as the program reads it when it starts
        QStringList refused;
        for (const PathOutcome &p : everyPath(w)) {
            SCOPED_TRACE(p.path);
            bool named = false;
            for (const MessageRequest &m : p.shown) {
                // The value whole, or within a text the form writes of several.
                if (!m.text.contains(QStringLiteral("「") + c.value) && !m.text.contains(c.value + QStringLiteral("」")))
                    continue;
                named = true;
                EXPECT_TRUE(m.text.contains(c.where)) << qPrintable(m.text);
                EXPECT_FALSE(m.text.contains(QStringLiteral("患者："))) << qPrintable(m.text);
                EXPECT_FALSE(m.text.contains(QStringLiteral("ページ"))) << qPrintable(m.text);
            }
            if (named) {
                EXPECT_EQ(p.documents, 0);
                refused << QString::fromStdString(p.path);
            }
        }
        for (const QString &path : c.refusingPaths)
            EXPECT_TRUE(refused.contains(path)) << qPrintable(path) << " " << qPrintable(refused.join(u','));
        putInstitutionBack();
    }
    ASSERT_TRUE(w->values().print.readInstitution());
}

// A patient's coded value that none of a form's options is (an era code of
// no era, a third sex, an outcome the claim has no box for) is refused on
// every path that prints it, naming the patient, the box and the value, and
// nothing is shown or printed there.
TEST_F(OwnedValuesTest, APatientsCodeThatIsNoOptionOfTheFormIsRefusedNamingThePatient)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    answerEveryPromptYes();
    const struct
    {
        const char *table, *set, *box, *value;
    } cases[] = {
        {"E_受療者票", "[生年月日（年号）]=9", "生年月日（年号）", "9"},
        {"E_受療者票", "[性別]=2", "性別", "2"},
        {"E_受療者票", "[転帰]=7", "転帰", "7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        store(c.table, c.set);
        QStringList refused;
        for (const PathOutcome &p : everyPath(w)) {
            SCOPED_TRACE(p.path);
            for (const MessageRequest &m : p.shown) {
                if (!m.text.contains(QStringLiteral("[%1]").arg(QString::fromUtf8(c.box))))
                    continue;
                refused << QString::fromStdString(p.path);
                EXPECT_EQ(p.documents, 0);
                // An era of a stored date is refused before anything is
                // built, the others by the form that circles them.
                EXPECT_TRUE(m.text.contains(QStringLiteral("「%1」").arg(QString::fromUtf8(c.value)))) << qPrintable(m.text);
                EXPECT_TRUE(m.text.contains(QStringLiteral("患者：0002 国保二郎"))) << qPrintable(m.text);
            }
        }
        // The claim circles each of them.
        for (const char *path : {"個別印刷 Cmd_レセプト", "Cmd_プレビュー", "Cmd_印刷開始"})
            EXPECT_TRUE(refused.contains(QString::fromUtf8(path))) << path << " " << qPrintable(refused.join(u','));
        putBack(c.table);
    }
}

// A patient's text holding a character no installed face draws is refused on
// every path that prints it, naming the patient, the box and the character,
// and for a value the documents copy from the patient's card (the insurer's
// name) the card's box; a name kanji beyond the basic plane (𠮷) that the
// name face draws prints.
TEST_F(OwnedValuesTest, APatientsCharacterWithoutAFaceIsRefusedAndANameKanjiPrints)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    answerEveryPromptYes();
    const QString bad = QStringLiteral("国保") + NoFace + QStringLiteral("郎");
    const struct
    {
        const char *table, *column;
        QString owner;       // whom and where every refusal names
        QStringList refusing; // at least these paths refuse
        const char *also = ""; // the row's other values
    } cases[] = {
        {"E_受療者票", "患者名", QStringLiteral("患者：0002 ") + bad,
         {QStringLiteral("Cmd_プレビュー"), QStringLiteral("Cmd_印刷開始"), QStringLiteral("Cmd_領収書プレビュー"),
          QStringLiteral("Cmd_領収書印刷")}},
        // The claims and the record print the insurer from the patient's card.
        {"E_受療者票（保険証）", "保険者名", QStringLiteral("患者：0002 国保二郎（受療者票の保険証の[保険者名]）"),
         {QStringLiteral("個別印刷 Cmd_レセプト"), QStringLiteral("Cmd_プレビュー"), QStringLiteral("Cmd_印刷開始")}},
        // The doctor, the insured person and the welfare municipality, each
        // named with the sheet's window and box it is mended in.
        {"E_受療者票（傷病等）", "同意医師名", QStringLiteral("患者：0002 国保二郎（受療者票の同意書・傷病等の[同意医師名]）"),
         {QStringLiteral("個別印刷 Cmd_レセプト"), QStringLiteral("Cmd_プレビュー"), QStringLiteral("Cmd_印刷開始")}},
        {"E_受療者票（保険証）", "被保険者証番号",
         QStringLiteral("患者：0002 国保二郎（受療者票の保険証の[被保険者証番号]）"),
         {QStringLiteral("個別印刷 Cmd_レセプト"), QStringLiteral("Cmd_プレビュー"), QStringLiteral("Cmd_印刷開始")}},
        {"E_受療者票", "（まる福）市町村名",
         QStringLiteral("患者：0002 国保二郎（受療者票の（まる福・まる障）[市町村名]）"),
         {QStringLiteral("個別印刷 Cmd_まる福"), QStringLiteral("Cmd_プレビュー"), QStringLiteral("Cmd_印刷開始")}},
        // The claims print the insured person's name in their own box, the
        // patient's own on an elderly sheet: each refusal names the box the
        // row's value came from.
        {"E_受療者票（保険証）", "被保険者名", QStringLiteral("患者：0002 国保二郎（受療者票の保険証の[被保険者名]）"),
         {QStringLiteral("個別印刷 Cmd_レセプト"), QStringLiteral("Cmd_プレビュー"), QStringLiteral("Cmd_印刷開始")}},
        {"E_受療者票", "患者名", QStringLiteral("患者：0002 ") + bad + QStringLiteral("（受療者票の[患者名]）"),
         {QStringLiteral("個別印刷 Cmd_レセプト"), QStringLiteral("Cmd_プレビュー"), QStringLiteral("Cmd_印刷開始")},
         ", [保険種別ｺｰﾄﾞ]=1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        store(c.table, (QStringLiteral("[%1]='%2'").arg(QString::fromUtf8(c.column), bad) + QString::fromUtf8(c.also))
                           .toUtf8()
                           .constData());
        QStringList refused;
        for (const PathOutcome &p : everyPath(w)) {
            SCOPED_TRACE(p.path);
            for (const MessageRequest &m : p.shown) {
                if (!m.text.contains(NoFace))
                    continue;
                refused << QString::fromStdString(p.path);
                EXPECT_EQ(p.documents, 0);
                EXPECT_TRUE(m.text.contains(c.owner)) << qPrintable(m.text);
                // The claim prints the insurer spaced out in its own box.
                EXPECT_TRUE(m.text.contains(QStringLiteral("[") + QString::fromUtf8(c.column))) << qPrintable(m.text);
                EXPECT_TRUE(m.text.contains(QStringLiteral("」の「") + NoFace
                                            + QStringLiteral("」（U+10FFFD）を印字できるフォントがありません。")))
                    << qPrintable(m.text);
            }
        }
        for (const QString &path : c.refusing)
            EXPECT_TRUE(refused.contains(path)) << qPrintable(path) << " " << qPrintable(refused.join(u','));
        putBack(c.table);
    }

    const QString kanji = QString::fromUcs4(U"\U00020BB7") + QStringLiteral("田 二郎");
    store("E_受療者票", ("[患者名]='" + kanji + "'").toUtf8().constData());
    for (const PathOutcome &p : everyPath(w)) {
        SCOPED_TRACE(p.path);
        for (const MessageRequest &m : p.shown)
            EXPECT_FALSE(m.text.contains(QStringLiteral("フォント"))) << qPrintable(m.text);
    }
    putBack("E_受療者票");
}

} // namespace
