// Whose value each printed field is: every template's fields that print a
// value of the institution, found from the data its builders wrote, name
// the box of 施設届出 that holds it.
#include "demobuild.h"

#include "common/institutionboxes.h"
#include "fees/copaymentstatement.h"
#include "printdata/claimdata.h"
#include "printdata/conditionreportdata.h"
#include "printdata/documentrequest.h"
#include "printdata/documentdata.h"
#include "printdata/recordbackdata.h"
#include "printdata/recordfrontdata.h"
#include "printdata/sheetvaluecheck.h"
#include "report/reporttemplate.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace kb::test {
namespace {

// The first character of the private area: each of the institution's texts
// is marked with one of its own, so that a printed value tells which box it
// was read from.
constexpr char32_t FirstMark = 0xE000;

class InstitutionKeeperTest : public DemoBuildTest
{
protected:
    // Every text box of the current institution holds a value of its own.
    void markEveryText()
    {
        QStringList texts;
        Statement columns = month.prepare(QStringLiteral("PRAGMA table_info([M_機関])"));
        while (columns.step()) {
            if (columns.text(QStringLiteral("type")).toUpper() == QStringLiteral("TEXT"))
                texts << columns.text(QStringLiteral("name"));
        }
        for (const QString &column : texts) {
            const char32_t mark = FirstMark + char32_t(marked.size());
            marked.insert(mark, column);
            month.exec(QStringLiteral("UPDATE [M_機関] SET [%1]=? WHERE 機関ID=(SELECT 機関ID FROM [M_管理])").arg(column),
                       QStringLiteral("12") + QString::fromUcs4(&mark, 1));
        }
        ASSERT_TRUE(ctx.readInstitution());
    }

    // The texts of every patient's sheet that the documents copy (the
    // patient's name, the elderly scheme's municipality, the card's insurer
    // and insured person, the consenting doctor, the welfare municipality),
    // each with a mark of its own after the institution's.
    void markEverySheetText()
    {
        const struct
        {
            const char16_t *table, *column, *box; // box: where a refusal sends a person
        } texts[] = {
            {u"E_受療者票", u"患者名", u"受療者票の[患者名]"},
            {u"E_受療者票", u"ﾌﾘｶﾞﾅ", u"受療者票の[フリガナ]"},
            {u"E_受療者票", u"（老保）市町村名", u"受療者票の（後期高齢者）[市町村名]"},
            {u"E_受療者票（保険証）", u"保険者名", u"受療者票の保険証の[保険者名]"},
            {u"E_受療者票（保険証）", u"保険者所在地", u"受療者票の保険証の[保険者所在地]"},
            {u"E_受療者票（保険証）", u"被保険者名", u"受療者票の保険証の[被保険者名]"},
            {u"E_受療者票（保険証）", u"被保険者ｶﾅ", u"受療者票の保険証の[被保険者カナ]"},
            {u"E_受療者票（保険証）", u"被保険者証記号", u"受療者票の保険証の[被保険者証記号]"},
            {u"E_受療者票（保険証）", u"被保険者証番号", u"受療者票の保険証の[被保険者証番号]"},
            {u"E_受療者票（傷病等）", u"同意医師名", u"受療者票の同意書・傷病等の[同意医師名]"},
            {u"E_受療者票（傷病等）", u"同意医師病院名", u"受療者票の同意書・傷病等の[同意医師病院名]"},
            {u"E_受療者票（傷病等）", u"同意医師所在地", u"受療者票の同意書・傷病等の[同意医師所在地]"},
            {u"E_受療者票", u"（まる福）市町村名", u"受療者票の（まる福・まる障）[市町村名]"},
        };
        for (const auto &t : texts) {
            const char32_t mark = FirstMark + char32_t(marked.size());
            const QString column = QString::fromUtf16(t.column);
            sheetBoxes.insert(mark, QString::fromUtf16(t.box));
            marked.insert(mark, column);
            month.exec(QStringLiteral("UPDATE [%1] SET [%2]=? || COALESCE([%2], '')").arg(QString::fromUtf16(t.table), column),
                       QString::fromUcs4(&mark, 1));
        }
    }

    QHash<char32_t, QString> marked;     // the mark of each M_機関 text column, then of the sheets'
    QHash<char32_t, QString> sheetBoxes; // the mark of each sheet column, and its box
};

// The builders of every patient document fill their work tables from the
// institution's and the patients' cards' marked values, and the formula
// fields take the institution's values the printing paths give them; every
// field and formula of every template that prints a marked value names the
// box the value was read from: the keeper the box of 施設届出, the row's
// patient the box of the card. A template that prints such a value under a
// name of its own fails here until the name is known.
TEST_F(InstitutionKeeperTest, EveryTemplateFieldThatPrintsTheInstitutionsValueNamesItsBox)
{
    markEveryText();
    markEverySheetText();
    // The demonstration holds sheets of the elderly scheme and of others: the
    // claim prints the elderly municipality on the ones, the insurer's name
    // on the others under one name, and the patient's name or the insured
    // person's under another.
    ASSERT_TRUE(month.scalar(QStringLiteral("SELECT 1 FROM [E_受療者票] INNER JOIN [M_保険種別] USING (保険種別ｺｰﾄﾞ) "
                                            "WHERE 老人保健FLG=1")));
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET 一括出力FLG=1"));
    BuildRecordFrontData(ctx, QString());
    BuildRecordBackData(ctx, QString());
    BuildClaimData(ctx, QString());
    BuildVisitBreakdownData(ctx, QString());
    BuildConditionReportData(ctx, QString());
    BuildReceiptData(ctx, QString());
    BuildCopaymentStatement(ctx.FeeState, work, 0, 0);
    BuildConsentData(ctx, QStringLiteral("0001"), 1, 0, 0, 1);

    const QString reports = install.reportsFolder();
    ASSERT_TRUE(installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), reports));
    const auto keeper = institutionKeeper(month);
    const ReportRequest::RowOwner patient = patientRowOwner(ctx);
    ASSERT_TRUE(patient.keptIn);
    QHash<QString, QVariant> given;
    for (const auto &[name, value] : institutionFormulas(ctx.CurrentInstitution))
        given.insert(name, value);
    const QString institutionId = month.scalar(QStringLiteral("SELECT 機関ID FROM [M_管理]"))->toString();
    QSet<QString> named; // "template: field" seen to print an institution's value
    const auto walk = [&](const QString &path) {
        const TemplateParseResult parsed = loadReportTemplate(path);
        ASSERT_TRUE(parsed.report) << qPrintable(path) << " " << qPrintable(parsed.error);
        const ReportTemplate &tpl = *parsed.report;
        for (const ReportBand *band : {&tpl.pageHeader, &tpl.groupHeader, &tpl.detail, &tpl.groupFooter,
                                       &tpl.reportFooter, &tpl.pageFooter}) {
            for (const ReportElement &e : band->elements) {
                QList<QPair<QString, QString>> values; // the row's patient, where it has one, and the value
                if (e.kind == ReportElement::Kind::Formula) {
                    if (given.contains(e.content))
                        values.append({QString(), given.value(e.content).toString()});
                } else if (e.kind == ReportElement::Kind::Field) {
                    const ReportSource *source = e.from.isEmpty() ? &tpl.main : tpl.lookup(e.from);
                    if (!source || source->table.isEmpty())
                        continue;
                    if (!work.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name=?"), source->table))
                        continue; // a list of another program's own tables
                    bool patients = false;
                    Statement columns = work.prepare(QStringLiteral("PRAGMA table_info([%1])").arg(source->table));
                    while (columns.step())
                        patients = patients || columns.text(QStringLiteral("name")) == QStringLiteral("患者ID");
                    Statement rows = work.prepare(
                        QStringLiteral("SELECT DISTINCT %3, CAST([%1] AS TEXT) FROM [%2] WHERE [%1] IS NOT NULL")
                            .arg(e.content, source->table, patients ? QStringLiteral("[患者ID]") : QStringLiteral("''")));
                    while (rows.step())
                        values.append({rows.text(0), rows.text(1)});
                }
                for (const auto &[owner, value] : values) {
                    for (const char32_t c : value.toUcs4()) {
                        if (!marked.contains(c))
                            continue;
                        const QString where = QFileInfo(path).fileName() + QStringLiteral(": ") + e.content;
                        named.insert(where);
                        const QString from =
                            QStringLiteral(" 「") + value + QStringLiteral("」 from ") + marked.value(c) + QStringLiteral(": ");
                        if (sheetBoxes.contains(c)) {
                            EXPECT_EQ(patient.keptIn(e.content, owner), sheetBoxes.value(c))
                                << qPrintable(where) << qPrintable(from) << qPrintable(owner);
                            continue;
                        }
                        const QString kept = keeper(e.content, value, c);
                        EXPECT_TRUE(kept.startsWith(QStringLiteral("施設届出（機関ID %1）の[").arg(institutionId)))
                            << qPrintable(where) << qPrintable(from) << qPrintable(kept);
                    }
                }
            }
        }
    };
    QDirIterator files(reports, {QStringLiteral("*.rpt")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        walk(files.next());
    // The walk saw the institution's values where the forms print them.
    for (const char *field : {"R_同意書.rpt: 機関ｺｰﾄﾞ", "R_まる福.rpt: 口座（表示）", "R_レセプト.rpt: 口座番号",
                              "R_往療内訳表.rpt: 担当施術者名", "R_領収書.rpt: 施術所名",
                              "R_レセプト.rpt: 往療施術者別施術日", "R_施術録（表面）.rpt: 施術者名",
                              "R_レセプト.rpt: 機関コード", "R_レセプト.rpt: 保険者名（表示）",
                              "R_施術録（表面）.rpt: 保険者所在地", "R_レセプト.rpt: 同意医師名",
                              "R_施術録（表面）.rpt: 被保険者証番号", "R_まる福.rpt: （まる福）市町村名",
                              "R_レセプト.rpt: 被保険者名（表示）", "R_まる福.rpt: 被保険者名（表示）"})
        EXPECT_TRUE(named.contains(QString::fromUtf8(field))) << field;
}

// A value of the institution is named by the box it was read from: whole, by
// its end where a form prints the last seven digits of the code, or, in a
// text written from several boxes, by the box that holds the refused
// character; a value no box holds, or a name that prints none of the
// institution's values, is left to the row's owner.
TEST(InstitutionBoxOf, NamesTheBoxTheValueWasReadFrom)
{
    const QHash<QString, QString> stored = {
        {QStringLiteral("機関ｺｰﾄﾞ"), QStringLiteral("0123456789")},
        {QStringLiteral("金融機関名"), QStringLiteral("岬野")},
        {QStringLiteral("支店名"), QStringLiteral("駅前\U0010FFFD")},
        {QStringLiteral("口座番号"), QStringLiteral("1234567")},
        {QStringLiteral("代理人口座番号"), QStringLiteral("7654321")},
        {QStringLiteral("施術者名"), QStringLiteral("岬野 太郎")},
        {QStringLiteral("往療施術者名2"), QStringLiteral("岬野 次郎")},
    };
    const auto of = [&](const char *name, const QString &value, char32_t c = 0) {
        return institutionBoxOf(QStringLiteral("3"), [&](const QString &col) { return stored.value(col); },
                                QString::fromUtf8(name), value, c);
    };
    const QString noFace = QString::fromUcs4(U"\U0010FFFD");
    const struct
    {
        const char *name;
        QString value;
        char32_t character;
        const char *box; // "" for none
    } cases[] = {
        {"機関ｺｰﾄﾞ", QStringLiteral("0123456789"), 0, "機関コード"},
        {"機関コード", QStringLiteral("3456789"), 0, "機関コード"},
        {"機関番号", QStringLiteral("3456789"), 0, "機関コード"},
        {"口座番号", QStringLiteral("7654321"), 0, "代理人・口座番号"},
        {"口座（表示）", QStringLiteral("岬野銀行 駅前") + noFace + QStringLiteral("支店  普通 1234567"), 0x10FFFD,
         "支店名"},
        {"担当施術者名", QStringLiteral("岬野 次郎"), 0, "従事施術者名・２"},
        {"施術者名", QStringLiteral("別の 名前"), 0, ""},
        {"患者名", QStringLiteral("岬野 太郎"), 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString box = QString::fromUtf8(c.box);
        EXPECT_EQ(of(c.name, c.value, c.character),
                  box.isEmpty() ? QString() : QStringLiteral("施設届出（機関ID 3）の[%1]").arg(box));
    }
}

} // namespace
} // namespace kb::test
