#pragma once

#include "fees/feeinputs.h"
#include "platform/money.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>
#include <utility>

namespace kb {

class RowColumns;
class Statement;
struct FeeCalcState;

// The claim row R_レセプト: 153 values in the table's column order. The
// stored-sheet builder and the sheet screen's builder both compose it here
// from a plain record; what differs between the two is chosen by options.

inline constexpr int ClaimColumnCount = 153;

// The column names in position order (position 1 is index 0).
const std::array<QString, ClaimColumnCount> &claimColumnNames();
// 1-based position of a column; 0 for a name that is not a claim column.
int claimColumnPosition(const QString &name);

struct ClaimRow
{
    std::array<QVariant, ClaimColumnCount> values; // texts QString, numbers qlonglong, amounts Money
    // The columns that hold another of the sheet's values than their own
    // on this row, each with the name of the value it holds: （老保）市町村名
    // holds 保険者名 outside the elderly scheme, 被保険者名（表示） and
    // 被保険者ｶﾅ（表示） the patient's 患者名 and ﾌﾘｶﾞﾅ on an elderly sheet.
    // Three at the most, kept as a list: a hash for each of thousands of
    // rows would cost more than the row.
    QList<std::pair<QString, QString>> held;
    // The value of a named column; an unknown name gives an invalid QVariant.
    QVariant operator[](const QString &column) const;
    QVariant &at(int position) { return values[std::size_t(position - 1)]; }
    const QVariant &at(int position) const { return values[std::size_t(position - 1)]; }
};

// The sheet, card and illness values of one patient, as the claim view
// Q_一括出力（レセプト） names them (Null texts "", Null numbers 0).
struct ClaimSheetValues
{
    // Sheet.
    QString 患者ID;
    QString 患者名;
    QString ﾌﾘｶﾞﾅ;
    int 施術種別 = 0;
    int 性別 = 0;
    int 生年月日年号 = 0;
    QString 生年年号名;
    int 生年月日年 = 0;
    int 生年月日月 = 0;
    int 生年月日日 = 0;
    QString 続柄;
    int 世帯主でない本人FLG = 0;
    int 負担割合 = 0; // 0 1割, 1 老3割, 2 3割, 3 2割, 4 老2割, 9 なし
    QString 老保都道府県名; // （老保）都道府県名
    QString 老保市町村名;   // （老保）市町村名
    int まる福種別 = 0;
    QString まる福福祉番号;   // （まる福）福祉番号
    QString まる福市町村名;   // （まる福）市町村名
    QString まる福受給者番号; // （まる福）受給者番号
    int 往療種別 = 0;
    QString 往療理由;
    int 往療理由1 = 0;
    int 往療理由2 = 0;
    int 往療理由3 = 0;
    int 転帰 = 0;
    int レセプト回数 = 0;
    int 委任欄氏名FLG = 0;
    int 福祉施術所名FLG = 0;

    // Insurance card.
    QString 保険者番号;
    QString 保険者名;
    QString 被保険者証記号;
    QString 被保険者証番号;
    QString 被保険者名;
    QString 被保険者ｶﾅ;
    int 被保険者性別 = 0;
    int 被保険者生年月日年号 = 0;
    int 被保険者生年月日年 = 0;
    int 被保険者生年月日月 = 0;
    int 被保険者生年月日日 = 0;
    QString 郵便番号;
    QString 住所;
    QString 住所ｶﾅ;
    QString 電話番号;
    QString 患者住所;
    QString 患者郵便番号;
    QString 患者電話番号;
    QString 事業所の名称;
    QString 事業所の所在地;

    // Illness, consent and treatment report.
    QString 傷病名;
    QString 傷病名その他;
    QString 傷病名付記;
    QString 主要症状;
    QString ﾚｾﾌﾟﾄ摘要;
    int 発病原因 = 0;
    QString 業務上その他;
    QString 発病原因理由;
    QString その経過;
    QString 発病年月日年号; // era name, as stored
    QString 発病年月日年;
    QString 発病年月日月;
    QString 発病年月日日;
    QString 初療年月日年号名;
    int 初療年月日年 = 0;
    int 初療年月日月 = 0;
    int 初療年月日日 = 0;
    QString 同意医師名;
    QString 同意医師病院名;
    QString 同意医師所在地;
    struct EraDay
    {
        QString eraName;
        int year = 0;
        int month = 0;
        int day = 0;
    };
    EraDay 同意年月日;
    EraDay 同意要加療期間年月日_自;
    EraDay 同意要加療期間年月日_至;
    int 施術報告書FLG = 0;
    QString 交付年号名;
    int 交付日年 = 0;
    int 交付日月 = 0;
    int 交付日日 = 0;
    QString 前回交付年号名;
    int 前回交付日年 = 0;
    int 前回交付日月 = 0;
    QString 施術報告書内容;
    QString 施術報告書経過;
    QString 施術報告書特記;
    QString 施術報告書平均;
};

// The patient's insurance kind (M_保険種別).
struct ClaimKindValues
{
    QString 保険制度;
    int 制度FLG = 0;
    int 老人保健FLG = 0;
    int ﾚｾﾌﾟﾄ支払機関 = 0;
    int ﾚｾﾌﾟﾄ代理人 = 0;
    QString 保険種別名{}; // the kind as the sheet names it; 保険制度 chooses the form
};

// The insurer's print settings (M_印刷設定).
struct ClaimPrintSetting
{
    int 支払機関 = 0;
    int 委任 = 0;
    int 施術者番号 = 0;
};

struct BankAccount
{
    int 預金種別 = 0;
    QString 金融機関名;
    int 金融機関種別 = 0;
    QString 支店名;
    int 支店種別 = 0;
    QString 口座名義人;
    QString 口座名義人ﾌﾘｶﾞﾅ;
    QString 口座番号;
};

struct DelegationReceiver
{
    QString name;
    QString postalCode;
    QString address;
};

// The practice as Q_施術者 shows it (all empty when it has no row), with the
// registration and licence numbers the host program read at start-up.
struct ClaimPracticeValues
{
    QString 施術所名;
    QString 施術者名;
    QString 施術者ﾌﾘｶﾞﾅ;
    QString 郵便番号;
    QString 所在地;
    QString 電話番号;
    QString FAX番号;
    int 保健所登録区分 = 0;
    BankAccount account;       // the practice's own account
    BankAccount agentAccount;  // the agent's (代理人) account
    DelegationReceiver agent;    // 代理人名, 代理人郵便番号, 代理人住所
    DelegationReceiver delegate; // 委任人名, 委任人郵便番号, 委任人住所
    QString 登録記号番号;
    QString 免許番号鍼;
    QString 免許番号灸;
    QString 免許番号ﾏｯｻｰｼﾞ;
};

// Where the screen builder's row differs from the stored sheet's.
struct ClaimRowOptions
{
    // 家族FLG: 0 for 制度FLG 3 (stored sheet) or for old-age insurance (screen).
    enum class FamilyRule { SystemFlag3, OldAge };
    FamilyRule familyRule = FamilyRule::SystemFlag3;
    // The old-age prefecture and municipality: when 保険制度 is "老人保健"
    // (stored sheet), or when the kind's 老人保健FLG is 1 (screen).
    enum class OldAgeBlock { InsuranceSystemName, OldAgeFlag };
    OldAgeBlock oldAgeBlock = OldAgeBlock::InsuranceSystemName;
    // 往療理由 only when 往療理由3 is 1 as well (stored sheet).
    bool reasonTextNeedsReason3 = true;
    // The screen trims the description before it splits it at "★★".
    bool trimDescription = false;
    // Blanks between the bank word and the branch name in 口座（表示）.
    int bankBranchBlanks = 2;
    // 集計用保険者番号 and 負担区分; without them "" and 0.
    bool totalsColumns = true;

    static ClaimRowOptions storedSheet() { return {}; }
    static ClaimRowOptions screen()
    {
        return {FamilyRule::OldAge, OldAgeBlock::OldAgeFlag, false, true, 1, false};
    }
};

// Everything a claim row is composed from.
struct ClaimRowInput
{
    ClaimSheetValues sheet;
    ClaimKindValues kind;
    std::optional<ClaimPrintSetting> printSetting; // nullopt: the insurer has no row
    ClaimPracticeValues practice;
    const FeeCalcState *fees = nullptr;            // the patient's month results
    QString currentMonth;                          // "yyyy/mm/dd"
    std::array<QString, 9> practitionerNames;
    int applicantNamePrint = 0;
    int welfareClinicNamePrint = 0;
    QString prefectureNumber;                      // the edition's own, two digits
};

// The composed row and the reimbursement flag the fee state is to take
// (DelegationFlag: 1 when the insurer pays the patient back).
struct ComposedClaim
{
    ClaimRow row;
    int reimbursement = 0;
};

ComposedClaim composeClaimRow(const ClaimRowInput &input, const ClaimRowOptions &options);

// The sheet values of the claim view's current row, its columns as `columns` found them.
ClaimSheetValues claimSheetFromView(const Statement &row, const RowColumns &columns);
// The claim's codes and flags that say what the sheet is charged, from the
// sheet the fees were given (the stored sheet's one reading): 負担割合 as the
// code of the burden charged, まる福種別 (0 for no welfare kind, whose numbers
// are then not printed) and 施術報告書FLG (1 only when the report fee is due).
void takeChargedCodes(ClaimSheetValues &values, const sheet::FeeSheet &charged);
// The practice values of Q_施術者's current row (the numbers included).
ClaimPracticeValues claimPracticeFromView(const Statement &row);

// The text rules of the row, shared with the other documents' builders.
namespace claimtext {
// "( 岬 野 市 )" in full width for up to 16 characters, "( name )" beyond; "" for "".
QString insurerDisplay(const QString &insurerName);
// "1年 2月 3日生", a blank for a part that is 0; units as given; "" when all are 0.
QString birthText(int year, int month, int day, const QString &yearUnit, const QString &monthUnit,
                  const QString &dayUnit);
// " 6年 5月 1日": each part below 10 with a leading blank; "" when all are 0.
QString paddedDate(int year, int month, int day);
// The western "yyyy/mm/dd" of era name + y/m/d when it reads as a valid era date, else "".
QString westernDate(const QString &eraName, int year, int month, int day);
// 口座（表示）: bank, kind words, branch, deposit kind, number, CR LF, holder.
QString accountText(const BankAccount &account, int bankBranchBlanks);
// The insurer number with its 8-digit form's characters 3 and 4 (00390012 → "39").
QString prefectureOfInsurer(const QString &insurerNumber);
} // namespace claimtext

} // namespace kb
