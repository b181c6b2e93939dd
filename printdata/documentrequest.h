#pragma once

#include "report/printreport.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace kb {

class Database;
struct InstitutionValues;

// What the printing windows (the sheet's print window and the batch program)
// hand to every document's template alike: the old-style rule, the month and
// institution texts of the formula fields, and the form-style switches.

// "（旧様式）" when the form-style switch ﾚｾﾌﾟﾄ様式 is 0, or when the
// processing month ("yyyy/mm/dd") is before October 2024 or reads as no date;
// otherwise "". The
// claim, welfare and co-payment forms follow it.
QString oldStyleSuffix(int ﾚｾﾌﾟﾄ様式, const QString &processingMonth);
// The mark itself, "（旧様式）", for the documents with rules of their own.
QString oldStyleMark();
// Whether the processing month is before October 2024, or reads as no date.
bool isOldStyleMonth(const QString &processingMonth);
// Whether the month is a date before October 2024; false for a null date.
bool isOldStyleMonth(const QDate &month);

// FormatEra of the processing month with the first-year option off ("ggg e年
// m月分", "ggg", "e", ...); "" when the text is no date.
QString monthEraText(const QString &processingMonth, const QString &format);
// The month number of "yyyy/mm/dd" (10 for 2024/10/01); 0 when it is no date.
int monthNumber(const QString &processingMonth);

// The formula 機関コード: the last seven characters of the trimmed code, all
// of it when shorter.
QString institutionCodeFormula(const QString &機関ｺｰﾄﾞ);

// The formula fields of the patient documents that print the current
// institution's values, as the printing paths give them: 施術者名 (the
// record's front page), 施術者登録番号 (blank: the record prints no
// number), 機関コード (institutionCodeFormula, the claims), 会社名1 and
// 会社名2.
QList<QPair<QString, QVariant>> institutionFormulas(const InstitutionValues &institution);

// The switch columns of M_様式設定 that choose the data-only form of a
// document: まる福 and the seven claim families (保険制度 texts).
const QStringList &formStyleSwitchColumns();
// The value of one of those columns; any other name (an empty one, 労災, a
// name read from data) reads 0, the full form, and builds no query. No row
// reads 0. Throws DbError.
int formStyleSwitch(Database &workDb, const QString &column);
// M_様式設定.領収書 (1: receipt on A4 portrait, statement on A4 landscape);
// 0 without a row. Throws DbError.
int receiptPaperSwitch(Database &workDb);

// 保険制度 of the insurance kind in M_保険種別 (a Null as ""); nullopt when the
// kind has no row. The kind is bound. Throws DbError.
std::optional<QString> insuranceSystemOf(Database &monthDb, int insuranceKind);

// The documents of one patient that both printing windows offer, with what
// their report calls share: template, margins and the paper rule.
enum class PatientDocument {
    RecordFront,        // 施術録（表面）
    RecordBack,         // 施術録（裏面）
    Claim,              // レセプト
    Welfare,            // まる福
    VisitBreakdown,     // 往療内訳表
    ConditionStatement, // 状態記入書
    TreatmentReport,    // 施術報告書
    Receipt,            // 領収書
    Copayment,          // 一部負担金明細書
    Consent,            // 同意書
};

struct PatientDocumentLayout
{
    QString templateBase;      // without the old-style suffix and ".rpt"
    QString marginSection;     // section of 印字位置.INI; "" sets no margins
    ReportMarginKeys marginKeys = ReportMarginKeys::All;
    // The paper when M_様式設定.領収書 is 1 (the receipt and the statement);
    // Template for every other document.
    ReportPaper a4Paper = ReportPaper::Template;
};
const PatientDocumentLayout &patientDocumentLayout(PatientDocument document);

// The paper of a document for the receipt-paper switch M_様式設定.領収書.
ReportPaper documentPaper(PatientDocument document, int 領収書);

// The choices made for one print of a document that print something other
// than its plain form: the data-only form for pre-printed paper, the receipt
// without its amounts, a consent of one of its two blocks.
struct FormChoice
{
    bool dataOnly = false;
    bool withoutAmounts = false;
    bool consentPatient = true; // the consent's patient block (Chk_同意書患者)
    bool consentClinic = true;  // its practice block (Chk_同意書施術所)
};

// The name of a document for its PDF and print job, before the patient's or
// the practice's parts: the title, and after it what the choices print
// instead of the plain form, so that no two of them are ever offered one
// file: "レセプト（データ印刷）", "請求書兼領収書（金額なし）", "同意書（患者）",
// "同意書（施術所）". The plain form keeps the title alone.
QString formChoiceName(const QString &title, const FormChoice &choice);

// The receipt's formula 端数処理 for the monthly rounding mode: "切捨" for 0,
// "切上" for 1, "四捨五入" for any other value.
QString roundingModeText(int monthRoundingMode);

} // namespace kb
