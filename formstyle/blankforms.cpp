/*
 * Previews or prints empty copies of the practice's forms. A fixed table describes each form; the
 * work tables get placeholder rows, and a list of formula values supplies the rest of the text.
 * The runner checks the choice, prepares the ticked forms one after another, and only then shows
 * them. Some settings pass from form to form in the runner's state, so each form must be set up,
 * turned into a request and have its paper switch reset before the next one's turn. Previewing
 * goes through the table backwards, printing goes forwards and asks before each form.
 */
#include "formstyle/blankforms.h"

#include "common/eradate.h"
#include "common/programstart.h"
#include "platform/messageservice.h"
#include "printdata/documentrequest.h"
#include "printdata/sheetvaluecheck.h"
#include "report/printworktables.h"

namespace kb::formstyle {

namespace {

// The colour names fit when blue is the high byte: 0x800000 is then half-strength blue, while read
// as red-green-blue it would be maroon.
constexpr unsigned DarkBlue = 0x800000;
constexpr unsigned Teal = 0x808000;
constexpr unsigned Purple = 0x800080;
const QString RunTitle = QStringLiteral("様式印刷");

// The work tables the forms read, emptied in this order.
constexpr const char *FormTables[] = {
    "R_施術録（表面）", "R_施術録（裏面）H", "R_施術録（裏面）M", "R_施術録（人体図）", "R_レセプト", "R_レセプト（往療）",
    "R_レセプト（施術日）", "R_レセプト（マッサージ）", "R_レセプト（鍼灸）", "R_レセプト（施術内容）",
    "R_レセプト（状態記入書）", "R_同意書", "R_一部負担金明細書", "R_レセプト（領収書）", "R_往療内訳表H", "R_往療内訳表M",
    "R_月計帳（総括表）", "R_月計帳（後高申請集計表）", "R_月計帳（国保申請集計表）",
    "R_月計帳（国保連合集計表）", "R_月計帳（総括票1）", "R_月計帳（総括票2）",
};
// The claim sub-tables that get one row with the claim row's ID.
constexpr const char *ClaimSubTables[] = {
    "R_レセプト（マッサージ）", "R_レセプト（鍼灸）", "R_レセプト（往療）", "R_レセプト（施術内容）"};

// The fixed blank texts of the condition statement and summary sheet II.
const QString BirthDateText = QStringLiteral("    年    月    日生");
const QString FirstVisitText = QStringLiteral("           年    月    日");
const QString BlankInsurerName = QStringLiteral("\u3000    \u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000");

// A month that FormatEra can't express gives an empty text, so the form goes on without its era
// instead of failing.
QString era(const QDate &month, const QString &format)
{
    return FormatEra(month, format).value_or(QString());
}

// Writes just the ID, leaving the other columns to the table's defaults, so that each claim row
// has a partner in the four sub-tables.
void insertClaimId(Database &work, const QString &id)
{
    for (const char *table : ClaimSubTables)
        work.exec(QStringLiteral("INSERT INTO [%1] (患者ID) VALUES(?)").arg(QString::fromUtf8(table)), id);
}

} // namespace

// The position in this table is the form's identity elsewhere: ticked[i] of a choice belongs to
// entry i, and both runs go through the indices. Moving or inserting an entry therefore means
// changing the tick array in step. The box name matters too, since formRequest recognises the
// consent form by it.
const std::array<BlankForm, BlankFormCount> &blankForms()
{
    // Static, because the prepared forms keep pointers to these entries after the loop that found
    // them has ended.
    static const std::array<BlankForm, BlankFormCount> forms = {{
        {"Chk_施術録_表", "施術録（表面）", "R_施術録（表面）.rpt", "施術録(表面)", "施術録（表面）の印刷を開始します。",
         "施術録（表面）", FormSetup::None, DarkBlue},
        {"Chk_施術録_裏", "施術録（裏面）", "R_施術録（裏面）.rpt", "施術録(裏面)", "施術録（裏面）の印刷を開始します。",
         "施術録（裏面）", FormSetup::None, DarkBlue},
        {"Chk_まる福", "まる障", "R_まる福.rpt", "まる福", "まる福の印刷を開始します。", "まる福", FormSetup::Welfare9, Teal},
        {"Chk_まる福後高", "まる福（後高）", "R_まる福.rpt", "まる福", "まる福（後期高齢者）の印刷を開始します。", "まる福",
         FormSetup::Welfare1, Teal},
        {"Chk_レセプト", "療養費支給申請書（レセプト）", "R_レセプト.rpt", "レセプト",
         "療養費支給申請書（レセプト）の印刷を開始します。", "療養費支給申請書", FormSetup::InsuranceSystem, Purple},
        {"Chk_往療内訳表", "往療内訳表", "R_往療内訳表.rpt", "", "往療内訳表の印刷を開始します。", "往療内訳表",
         FormSetup::None, DarkBlue},
        {"Chk_状態記入書", "状態記入書", "R_状態記入書.rpt", "状態記入書", "状態記入書の印刷を開始します。", "印刷",
         FormSetup::None, DarkBlue},
        {"Chk_施術報告書", "施術報告書", "R_施術報告書.rpt", "施術報告書", "施術報告書の印刷を開始します。", "施術報告書",
         FormSetup::None, NoColour},
        {"Chk_負担金明細書", "一部負担金明細書", "R_一部負担金明細書.rpt", "一部負担金明細書",
         "一部負担金明細書の印刷を開始します。", "一部負担金明細書", FormSetup::Statement0, NoColour},
        {"Chk_負担金明細書1日分", "一部負担金明細書（1日分）", "R_一部負担金明細書（１日）.rpt", "一部負担金明細書",
         "一部負担金明細書（1日分）の印刷を開始します。", "一部負担金明細書", FormSetup::Statement1, NoColour},
        {"Chk_領収書", "領収書", "R_領収書.rpt", "領収書", "領収書の印刷を開始します。", "領収書", FormSetup::Receipt,
         NoColour},
        {"Chk_総括表", "総括表", "R_月計帳（総括表）.rpt", "総括表", "総括表の印刷を開始します。", "総括表", FormSetup::None,
         NoColour},
        {"Chk_後高集計表", "後高・申請集計表", "R_月計帳（後高申請集計表）.rpt", "後高・申請集計表",
         "後高・申請集計の印刷を開始します。", "後高・申請集計", FormSetup::None, NoColour},
        {"Chk_国保集計表", "国保・申請集計表", "R_月計帳（国保申請集計表）.rpt", "国保・申請集計表",
         "国保・申請集計の印刷を開始します。", "国保・申請集計", FormSetup::None, NoColour},
        {"Chk_国保連合集計表", "国保連合・総集計表", "R_月計帳（国保連合集計表）.rpt", "国保連合・総集計表",
         "国保連合・総集計表の印刷を開始します。", "国保連合・総集計表", FormSetup::None, NoColour},
        {"Chk_総括表1", "総括票（Ⅰ）", "R_月計帳（総括票1）.rpt", "", "総括票（Ⅰ）の印刷を開始します。", "総括票（Ⅰ）",
         FormSetup::None, NoColour},
        {"Chk_総括表2", "総括票（Ⅱ）", "R_月計帳（総括票2）.rpt", "総括票（Ⅱ）", "総括票（Ⅱ）の印刷を開始します。",
         "総括票（Ⅱ）", FormSetup::None, NoColour},
        {"Chk_レセプト旧", "【旧様式】レセプト", "R_レセプト（旧様式）.rpt", "レセプト",
         "【旧様式】療養費支給申請書（レセプト）の印刷を開始します。", "療養費支給申請書", FormSetup::InsuranceSystem, Purple},
        {"Chk_同意書", "同意書 （施術所名）", "R_同意書.rpt", "同意書", "同意書の印刷を開始します。", "同意書", FormSetup::None,
         0x40C0},
        {"Chk_同意依頼状", "同意依頼状", "R_同意依頼状.rpt", "", "同意依頼状の印刷を開始します。", "同意依頼状",
         FormSetup::None, NoColour},
    }};
    return forms;
}

// Replaces the template named in the form table, which for the consent form is the current one.
QString consentTemplate(bool oldConsentForm)
{
    return oldConsentForm ? QStringLiteral("R_同意書（旧様式）.rpt") : QStringLiteral("R_同意書.rpt");
}

bool homeVisitBreakdownOffered(const QDate &month)
{
    return isOldStyleMonth(month);
}

// Reads the insurance system, welfare kind, statement mode and receipt paper from the state as
// they are at the call, so prepare() must have run for the form first. The values are copied into
// the list; changing the state later doesn't alter a list already built.
QList<QPair<QString, QVariant>> blankFormFormulas(const StartupValues &v, const BlankPrintState &s, int kind)
{
    const QString empty;
    // QVariant keeps the type it is built from, so these values arrive as 16-bit integers and not
    // as int.
    const auto number = [](int n) { return QVariant::fromValue(qint16(n)); };
    // The era texts leave the year, month and day blank: only the era prints.
    return {
        {QStringLiteral("月度"), empty},
        {QStringLiteral("施術者名"), empty},
        {QStringLiteral("施術者登録番号"), empty},
        {QStringLiteral("会社名1"), v.会社名1},
        {QStringLiteral("会社名2"), v.会社名2},
        {QStringLiteral("月数"), number(0)},
        {QStringLiteral("機関コード"), empty},
        {QStringLiteral("月"), empty},
        {QStringLiteral("保険制度"), s.insuranceSystem},
        {QStringLiteral("月度（年号）"), empty},
        {QStringLiteral("月度（年）"), empty},
        {QStringLiteral("月度（月）"), empty},
        {QStringLiteral("まる福種別S"), number(s.welfareKind)},
        {QStringLiteral("まる福種別E"), number(s.welfareKind)},
        {QStringLiteral("集計月度"), era(v.month, QStringLiteral("ggg \u3000  年   \u3000月分"))},
        {QStringLiteral("支部"), empty},
        {QStringLiteral("地区"), empty},
        {QStringLiteral("特別会費率"), number(0)},
        {QStringLiteral("登録記号番号"), empty},
        {QStringLiteral("施術所名"), empty},
        {QStringLiteral("所在地"), empty},
        {QStringLiteral("電話番号"), empty},
        {QStringLiteral("申請日"), era(v.month, QStringLiteral("ggg     年      月      日"))},
        {QStringLiteral("機関番号"), empty},
        {QStringLiteral("同意機関コード"), v.機関ｺｰﾄﾞ},
        {QStringLiteral("同意施術所名"), v.施術所名},
        {QStringLiteral("同意施術者名"), v.施術者名},
        {QStringLiteral("同意電話番号"), v.電話番号},
        {QStringLiteral("同意依頼日"), era(v.month, QStringLiteral("ggg     年     月     日"))},
        {QStringLiteral("同意施術別"), number(kind == 0 ? 0 : 1)},
        {QStringLiteral("往療月度"), era(v.month, QStringLiteral("ggg   年   月分"))},
        {QStringLiteral("出張専門FLG"), empty},
        {QStringLiteral("印刷形式"), number(s.statementMode)},
        {QStringLiteral("印刷用紙"), number(s.receiptPaper)},
        {QStringLiteral("端数処理"), roundingModeText(v.roundingMode)},
        {QStringLiteral("医師名の印字"), number(1)},
        {QStringLiteral("状態月度"), era(v.month, QStringLiteral("（ggg   年   月分）"))},
    };
}

// Empties the tables and fills them for one treatment kind. No transaction is opened here, so a
// DbError part of the way leaves them partly filled; prepareForms passes tables that belong to its
// run alone. The month database is only read, for the name and system of insurance kind 1.
void BuildBlankFormData(Database &work, Database &month, int kind, const StartupValues &v,
                        const std::function<void(const QString &)> &progress)
{
    progress(QStringLiteral("※※　ワークテーブル クリア中　※※"));
    for (const char *table : FormTables)
        work.exec(QStringLiteral("DELETE FROM [%1]").arg(QString::fromUtf8(table)));

    progress(QStringLiteral("※※　印刷データ 作成中　※※"));
    // Year and month as one number: October 2024 becomes 202410.
    const int monthNumber = v.month.year() * 100 + v.month.month();
    const QString monthText = era(v.month, QStringLiteral("yyyymm"));
    const QString eraName = era(v.month, QStringLiteral("ggg"));
    // The record pages and the condition statement share this ID of one space. The header, its day
    // lines and the body chart belong together by it, so it must be changed in all of them or in
    // none.
    const QString blank = QStringLiteral(" ");

    // a–d: the record pages.
    work.exec(QStringLiteral("INSERT INTO [R_施術録（表面）] (患者ID,施術種別,性別,保険制度,まる福種別,同意区別,被保険者性別,"
                             "発病原因,今月初療日,処理年月) VALUES(?,?,9,0,0,9,9,9,-1,?)"),
              blank, kind, monthNumber);
    work.exec(QStringLiteral("INSERT INTO [R_施術録（人体図）] (患者ID) VALUES(?)"), blank);
    work.exec(QStringLiteral("INSERT INTO [R_施術録（裏面）H] (患者ID,施術種別) VALUES(?,?)"), blank, kind);
    // Twenty numbered lines give the page its empty rows. They differ only in 行; the visit number
    // is the same 999 throughout.
    Statement dayLine = work.prepare(QStringLiteral("INSERT INTO [R_施術録（裏面）M] (患者ID,行,往療番号) VALUES(?,?,999)"));
    for (int n = 1; n <= 20; ++n) {
        dayLine.bindAll(blank, n);
        dayLine.exec();
        dayLine.reset();
    }

    // e–j: the claim rows of insurance kind 1, of まる障 (1009) and of まる福（後高） (1001).
    // The kind's name goes with its system: the claim prints the name in its kind box.
    Statement kindOne =
        month.prepare(QStringLiteral("SELECT 保険種別ｺｰﾄﾞ,保険制度,保険種別名 FROM [M_保険種別] WHERE 保険種別ｺｰﾄﾞ=1"));
    // Without a row of kind 1 this claim row and its sub-table rows are left out, while the two
    // welfare claims below are still written.
    if (kindOne.step()) {
        const QString id = kindOne.text(0);
        work.exec(QStringLiteral("INSERT INTO [R_レセプト] (患者ID,施術種別,続柄名,保険制度,保険種別名,処理年月) "
                                 "VALUES(?,?,?,?,?,?)"),
                  id, kind, blank, kindOne.text(1), kindOne.text(2), monthNumber);
        insertClaimId(work, id);
    }
    // The ID is 1000 plus the welfare kind, the same 9 or 1 that prepare() puts into the formulas
    // for the two welfare forms.
    for (const auto &[id, welfare] : {std::pair{"1009", 9}, std::pair{"1001", 1}}) {
        work.exec(QStringLiteral("INSERT INTO [R_レセプト] (患者ID,施術種別,続柄名,まる福種別,保険制度,処理年月) "
                                 "VALUES(?,?,?,?,'',?)"),
                  QString::fromLatin1(id), kind, blank, welfare, monthNumber);
        insertClaimId(work, QString::fromLatin1(id));
    }

    // k–l: the home-visit breakdown.
    work.exec(QStringLiteral("INSERT INTO [R_往療内訳表H] (患者ID) VALUES('1009')"));
    // The lines repeat the header's ID 1009, so only the line number has to be bound.
    Statement visitLine = work.prepare(QStringLiteral("INSERT INTO [R_往療内訳表M] (患者ID,行) VALUES('1009',?)"));
    for (int n = 1; n <= 15; ++n) {
        visitLine.bind(1, n);
        visitLine.exec();
        visitLine.reset();
    }

    // m: the condition statement.
    work.exec(QStringLiteral("INSERT INTO [R_レセプト（状態記入書）] (患者ID,施術種別,生年月日,初療年月日,申請日_年号,施術者名,"
                             "頻回年号1,頻回年号2,頻回年号3,頻回年号4,頻回年号5) VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
              blank, kind, BirthDateText, FirstVisitText, eraName, v.施術者名, eraName, eraName, eraName, eraName, eraName);

    // n–q: the report (9999), the receipt (8888) and the co-payment statement.
    work.exec(QStringLiteral("INSERT INTO [R_レセプト] (患者ID,施術種別,施術報告書交付FLG,交付年号名,施術所名,施術者名,"
                             "施術所郵便番号,施術所住所,施術所電話番号,施術所FAX番号) VALUES('9999',?,1,?,?,?,?,?,?,?)"),
              kind, eraName, v.施術所名, v.施術者名, v.郵便番号, v.所在地, v.電話番号, v.FAX番号);
    // The receipt's claim row. Its ID 8888 must be the same as in the receipt table's row below,
    // and different from the report's 9999, since both rows stand in one table.
    work.exec(QStringLiteral("INSERT INTO [R_レセプト] (患者ID,施術種別,施術所名,施術者名,施術所郵便番号,施術所住所,"
                             "施術所電話番号,施術所FAX番号) VALUES('8888',?,?,?,?,?,?,?)"),
              kind, v.施術所名, v.施術者名, v.郵便番号, v.所在地, v.電話番号, v.FAX番号);
    work.exec(QStringLiteral("INSERT INTO [R_レセプト（領収書）] (患者ID,年号名) VALUES('8888',?)"), eraName);
    work.exec(QStringLiteral("INSERT INTO [R_一部負担金明細書] (患者ID,施術種別,施術終了日（年号）,施術所名,施術者名,"
                             "施術所郵便番号,施術所住所,施術所電話番号,施術所FAX番号) VALUES('000',?,?,?,?,?,?,?,?)"),
              kind, eraName, v.施術所名, v.施術者名, v.郵便番号, v.所在地, v.電話番号, v.FAX番号);

    // r: the summary list's thirty filler lines.
    {
        // The same order number and insurer number go into all thirty lines; they are told apart
        // by their IDs, B1 to B30.
        Statement filler = work.prepare(QStringLiteral("INSERT INTO [R_月計帳（総括表）](月度,集計月度,患者ID,印刷順,"
                                                       "請求先保険者番号) VALUES(?,?,?,99,'9999999')"));
        for (int n = 1; n <= 30; ++n) {
            filler.bindAll(monthText, v.month, QStringLiteral("B%1").arg(n));
            filler.exec();
            filler.reset();
        }
    }

    // s: the consent form, without a patient.
    work.exec(QStringLiteral("INSERT INTO [R_同意書] (施術種別,発病年月日（年号）,往療種別,機関ｺｰﾄﾞ,施術所名,施術者名,"
                             "施術所郵便番号,施術所住所,施術所電話番号) VALUES(?,'',-1,?,?,?,?,?,?)"),
              kind, v.機関ｺｰﾄﾞ, v.施術所名, v.施術者名, v.郵便番号, v.所在地, v.電話番号);

    // t–u: the summary sheets.
    {
        // Ten identical rows for sheet I; sheet II gets a single one, with spaces in place of the
        // insurer's name.
        Statement sheet1 = work.prepare(QStringLiteral("INSERT INTO [R_月計帳（総括票1）](請求先県番号,施術種別) VALUES('00',?)"));
        for (int n = 1; n <= 10; ++n) {
            sheet1.bind(1, kind);
            sheet1.exec();
            sheet1.reset();
        }
        work.exec(QStringLiteral("INSERT INTO [R_月計帳（総括票2）](請求先県番号,施術種別,保険者名) VALUES('00',?,?)"), kind,
                  BlankInsurerName);
    }
}

// Reads the number at the start of the text and ignores whatever follows: " 12枚" gives 12 and "-3"
// gives -3. An empty text, or one that begins with anything but a blank, a sign or an ASCII digit,
// gives 0, so full-width digits count as no number. print() refuses results of 0 or less.
int copiesFromText(const QString &text)
{
    int i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    qint64 value = 0;
    // Reading stops once the value has reached 100000, so it never exceeds 999999 and fits an int
    // however long the text is: "1234567" gives 123456.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && value < 100000; ++i)
        value = value * 10 + (text[i].unicode() - u'0');
    return int(negative ? -value : value);
}

// The progress function is called without a check, so it must not be empty; an empty std::function
// would throw.
BlankFormRunner::BlankFormRunner(Database &month, Database &work, const StartupValues &values,
                                 std::function<void(const QString &)> progress, QWidget *parent)
    : m_month(month), m_work(work), m_values(values), m_progress(std::move(progress)), m_parent(parent)
{
}

bool BlankFormRunner::anyChosen(const BlankFormChoice &choice) const
{
    // The hidden tick passes as a choice although it stands outside the form table. If it is the
    // only one, the run goes on with no form to show and ends as Done.
    if (choice.hiddenTicked || std::find(choice.ticked.begin(), choice.ticked.end(), true) != choice.ticked.end())
        return true;
    MessageService::show(QStringLiteral("印刷する様式が選択されていません。確認してください。"), RunTitle, MsgIcon::Critical,
                         MsgButtons::Ok, 1, m_parent);
    return false;
}

// The progress text is cleared before the error box opens, so it doesn't stay on display behind
// the box.
BlankRunResult BlankFormRunner::stopOnDbError(const DbError &e)
{
    m_progress(QString());
    showUpdateErrorBox(e.message(), m_parent);
    return BlankRunResult::Stopped;
}

void BlankFormRunner::readInsuranceSystem()
{
    // Without a row of kind 1 the text stays as the last read left it.
    if (const std::optional<QString> system = insuranceSystemOf(m_month, 1))
        m_state.insuranceSystem = *system;
}

// Puts into the state what the form's formulas and paper depend on. Welfare kind, statement mode
// and insurance system then stay in force for the forms that follow; resetPaper() takes back only
// the paper switches. readClaim is false in a print run, where prepareForms has read the insurance
// system just before.
void BlankFormRunner::prepare(const BlankForm &form, bool readClaim)
{
    switch (form.setup) {
    case FormSetup::Welfare9:
        m_state.welfareKind = 9;
        break;
    case FormSetup::Welfare1:
        m_state.welfareKind = 1;
        break;
    case FormSetup::InsuranceSystem:
        if (readClaim)
            readInsuranceSystem();
        break;
    case FormSetup::Statement0:
    case FormSetup::Statement1:
        m_state.statementMode = form.setup == FormSetup::Statement0 ? 0 : 1;
        // Read from the runner's own work database, not from the tables filled for this run.
        m_state.statementPaper = receiptPaperSwitch(m_work);
        break;
    case FormSetup::Receipt:
        m_state.receiptPaper = receiptPaperSwitch(m_work);
        break;
    case FormSetup::None:
        break;
    }
}

// formRequest looks at both paper switches for every form. If the receipt left its switch at 1,
// the next form, such as the 総括表, would also be sent out on A4 portrait.
void BlankFormRunner::resetPaper(const BlankForm &form)
{
    if (form.setup == FormSetup::Receipt)
        m_state.receiptPaper = 0;
    else if (form.setup == FormSetup::Statement0 || form.setup == FormSetup::Statement1)
        m_state.statementPaper = 0;
}

// Describes one form for the report output. It depends on the state that prepare() has just set,
// and copies is used only when printing directly.
ReportRequest BlankFormRunner::formRequest(const BlankForm &form, const BlankFormChoice &choice, bool direct,
                                           int copies) const
{
    ReportRequest r;
    const bool consent = qstrcmp(form.box, "Chk_同意書") == 0;
    r.templateName = consent ? consentTemplate(choice.oldConsentForm) : QString::fromUtf8(form.templateName);
    r.formulas = blankFormFormulas(m_values, m_state, choice.kind);
    r.marginSection = QString::fromUtf8(form.section);
    // Named by its box, the old consent form and the kind chosen, so that no
    // two choices that print differently are ever offered one file or job
    // (forms share their margin sections and templates).
    r.fileName = QString::fromUtf8(form.caption) + (consent && choice.oldConsentForm ? oldStyleMark() : QString())
                 + (choice.kind == 0 ? QStringLiteral("（マッサージ）") : QStringLiteral("（鍼灸）"));
    r.status = m_progress;
    // The forms print no patient: what they print of the institution is
    // named by its box in 施設届出.
    r.keeper = institutionKeeper(m_month);
    // At most one switch should be 1 here, as each is reset after its own form. With both at 0 the
    // request keeps its default paper.
    if (m_state.receiptPaper == 1)
        r.paper = ReportPaper::A4Portrait;
    else if (m_state.statementPaper == 1)
        r.paper = ReportPaper::A4Landscape;
    if (direct) {
        r.output = ReportOutput::Print;
        r.copies = copies;
    } else {
        r.output = ReportOutput::Preview;
        r.title = r.marginSection;
        r.zoom = 2;
    }
    return r;
}

// Turns the ticked forms into finished reports in the given order, without showing any. A database
// error is reported here, so on false the caller just stops and leaves the partly filled list
// unused.
bool BlankFormRunner::prepareForms(const BlankFormChoice &choice, const QList<int> &order, bool direct, int copies,
                                   QList<PreparedForm> &forms)
{
    try {
        // The forms show the placeholder rows of this run, filled in work
        // tables of its own, from which each form is read.
        PrintWorkTables tables(&m_work);
        // Built once for the whole run and for every form, ticked or not; the forms differ only in
        // what they read from it.
        BuildBlankFormData(tables.work(), m_month, choice.kind, m_values, m_progress);
        for (const int i : order) {
            const BlankForm &form = blankForms()[std::size_t(i)];
            if (!choice.ticked[std::size_t(i)])
                continue;
            if (direct && form.setup == FormSetup::InsuranceSystem)
                readInsuranceSystem();
            prepare(form, !direct);
            // The request has taken its formulas and paper from the state by the end of this line,
            // which is why the paper can be reset right after it.
            forms.append({&form, tables.prepare(formRequest(form, choice, direct, copies))});
            resetPaper(form);
        }
    } catch (const DbError &e) {
        stopOnDbError(e);
        return false;
    }
    return true;
}

// Returns false when the report wasn't shown; both runs then give up the remaining forms.
bool BlankFormRunner::showForm(const PreparedForm &form, bool direct)
{
    if (direct)
        m_progress(QStringLiteral("※※　印刷中　※※"));
    return ShowReport(form.report, m_parent);
}

BlankRunResult BlankFormRunner::preview(const BlankFormChoice &choice)
{
    if (!anyChosen(choice))
        return BlankRunResult::NothingChosen;
    QList<int> order;
    // From the last entry to the first, the reverse of the print order.
    for (int i = BlankFormCount - 1; i >= 0; --i)
        order.append(i);
    QList<PreparedForm> forms;
    // Preparation finishes for all forms before the first one opens, so a database error means
    // that none is shown.
    if (!prepareForms(choice, order, false, 1, forms))
        return BlankRunResult::Stopped;
    for (const PreparedForm &form : forms) {
        if (!showForm(form, false)) {
            m_progress(QString());
            return BlankRunResult::Stopped;
        }
    }
    m_progress(QString());
    return BlankRunResult::Done;
}

BlankRunResult BlankFormRunner::print(const BlankFormChoice &choice)
{
    if (!anyChosen(choice))
        return BlankRunResult::NothingChosen;
    // Checked before any data is built, so a bad count costs no work and leaves the tables
    // untouched.
    const int copies = copiesFromText(choice.count);
    if (copies <= 0) {
        MessageService::show(QStringLiteral("印刷枚数が不正です。確認してください。"), RunTitle, MsgIcon::Critical,
                             MsgButtons::Ok, 1, m_parent);
        return BlankRunResult::BadCount;
    }
    QList<int> order;
    for (int i = 0; i < BlankFormCount; ++i)
        order.append(i);
    QList<PreparedForm> forms;
    if (!prepareForms(choice, order, true, copies, forms))
        return BlankRunResult::Stopped;
    for (const PreparedForm &form : forms) {
        // One question for each form, as the paper may have to be changed. Yes prints it and No
        // passes on to the next. Cancel ends the run, and the forms already sent stay printed.
        const MsgResult answer = MessageService::show(
            QString::fromUtf8(form.form->promptLine)
                + QStringLiteral("\r\n用紙をセットして下さい。\r\n\r\nキャンセルボタンで印刷中断できます。"),
            QString::fromUtf8(form.form->promptTitle), MsgIcon::Information, MsgButtons::YesNoCancel, 1, m_parent);
        if (answer == MsgResult::Cancel) {
            m_progress(QString());
            return BlankRunResult::Stopped;
        }
        // Any answer other than Yes or Cancel skips this form only.
        if (answer != MsgResult::Yes)
            continue;
        if (!showForm(form, true)) {
            m_progress(QString());
            return BlankRunResult::Stopped;
        }
    }
    // The ways out of the loop clear the progress text too, so no message about printing remains
    // after the run.
    m_progress(QString());
    return BlankRunResult::Done;
}

} // namespace kb::formstyle
