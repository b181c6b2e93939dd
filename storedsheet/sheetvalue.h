#pragma once

#include "platform/money.h"
#include "storedsheet/daycell.h"
#include "storedsheet/distance.h"
#include "storedsheet/sheetprintoptions.h"
#include "storedsheet/storedcodes.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// The patient sheet as values: what the save, its checks and the print
// window's documents read. The sheet's windows are read once into a
// SheetSnapshot (their texts as shown) and parsed once into a SheetValue
// (sheetparse.h); nothing after that step reads a control or parses a text.
namespace kb::sheet {

// A free text of the sheet: as shown, and without the blanks around it. The
// stored rows take one or the other per column, so both are kept.
struct SheetText
{
    QString shown;
    QString trimmed;

    bool isBlank() const { return trimmed.isEmpty(); }
    friend bool operator==(const SheetText &, const SheetText &) = default;
};
// A text as shown, with its trimmed form beside it.
SheetText sheetText(const QString &shown);

// What era, year, month and day boxes make of a date: a date inside its era,
// no date at all, or a date that its era does not reach. `composed` is the
// era and the boxes as one text (令和6/10/31), the form the messages quote.
struct EraCheck
{
    enum State { Valid, NotADate, OutsideEra } state = NotADate;
    QString composed;
    QDate date; // valid with state Valid only

    friend bool operator==(const EraCheck &, const EraCheck &) = default;
};

// An era date of the sheet: the era list's choice, the boxes as whole numbers
// (a blank or non-numeric box is 0), whether anything was typed into them,
// and the date they make, judged as the field's check judges it.
struct SheetDate
{
    qint64 eraCode = 0; // the era's 年号ｺｰﾄﾞ (the list item's data); 0 without a choice
    QString eraName;    // the era as shown, "" without a choice
    qint64 year = 0;
    qint64 month = 0;
    qint64 day = 0;
    bool entered = false; // year, month or day holds more than blanks
    // The year, month and day boxes as shown, "" for a blank box: on a load
    // the stored values as stored (storedNumberText), a fraction or a
    // full-width digit included, which the numbers above do not keep.
    QString yearShown;
    QString monthShown;
    QString dayShown;
    static constexpr int PartPlaces = 2; // what a person types into each box
    EraCheck check;

    // Whether a box holds what a person could not have typed into it: other
    // than digits (「１２」, 12.5, -1) or past its places.
    bool partPastBox() const;

    bool isDate() const { return check.state == EraCheck::Valid; }
    friend bool operator==(const SheetDate &, const SheetDate &) = default;
};

// The option groups of the main window; None when no button is set.
enum class TreatmentKind { None, Massage, Acupuncture };        // Opt_マッサージ, Opt_鍼灸
enum class Sex { None, Male, Female };                           // Opt_男性, Opt_女性
// Opt_負担1割, Opt_負担老2割, Opt_負担老3割, Opt_負担3割, Opt_負担2割, Opt_負担なし
enum class Burden { None, OneTenth, ElderlyTwoTenths, ElderlyThreeTenths, ThreeTenths, TwoTenths, NoBurden };
enum class WelfareSelfPay { None, OneTenth, Amount, NoSelfPay };   // Opt_自己負担1割, 額, なし
enum class HotCompress { None, Without, HotPack, HotPackWithLight }; // Opt_温罨なし, 法, 電光器
enum class HomeVisit { None, Yes, No };                           // Opt_往療あり, Opt_往療なし

// The main window MEIN_Frm.
struct SheetMain
{
    SheetText 患者ID;
    QString 患者名; // without trailing blanks; leading ones stay
    SheetText カナ;
    Sex sex = Sex::None;
    SheetDate 生年月日;
    SheetText 続柄;
    qint64 保険種別CD = 0;   // the kind's code; 0 without one
    bool hasKind = false;    // a kind is chosen (its item carries a code)
    SheetText 保険種別;      // the kind's name as shown
    Burden burden = Burden::None;
    SheetText 都道府県名;
    SheetText 市町村名;
    SheetText 保険者番号;    // the late-elderly insurer number
    int まる福 = -1;          // list position: -1 none, 0 なし … 5 被爆者
    // The sheet's stored codes that no choice of their box stands for (a
    // database written elsewhere: storedcodes.h), on any of its windows, as
    // stored, in codedColumns() order: the boxes show what the load makes of
    // them, and a save or a print would take that for the code. Kept by the
    // main window; each goes once a choice is made in its box.
    UnlistedCodes unlisted;
    SheetText 福祉番号;
    SheetText 福祉番号_市町村名;
    SheetText まる福_受給者番号;
    static constexpr int まる福_受給者番号Bytes = 10; // what a person types into its box
    WelfareSelfPay selfPay = WelfareSelfPay::None;
    Money 自己負担額;
    QString 自己負担額Shown;   // the amount's box as shown (as stored, on a load)
    static constexpr int 自己負担額Places = 4; // what a person types into its box
    TreatmentKind kind = TreatmentKind::None;
    std::optional<qint64> マッサージ部位数;  // nullopt without a selection
    std::optional<qint64> マッサージ部位数2;
    std::array<bool, 4> 変形徒手 {}; // Chk_変右上肢, 変左上肢, 変右下肢, 変左下肢
    int 鍼灸施術内容 = -1;     // list position: -1 none, 0 the empty item
    qint64 鍼灸施術内容CD = 0; // its code; 0 without one
    HotCompress hot = HotCompress::None;
    bool Chk_電気針 = false;
    bool Chk_電気温灸器 = false;
    bool Chk_電気光線器具 = false;
    HomeVisit homeVisit = HomeVisit::None;
    SheetText 往療理由;
    std::array<bool, 3> 往療理由Chk {}; // Chk_往療理由1-3
    QString 要介護度;          // as shown
    Distance 距離_施術所;
    QString 距離_施術所Shown; // the box as shown (as stored, on a load: storedDistanceText)
    bool Chk_特地_施術所 = false;
    bool 一括出力FLG = false;
    bool Chk_世帯主でない本人 = false;

    bool 福祉番号Enabled = false;
    bool まる福_受給者番号Enabled = false;
    bool 距離_施術所Enabled = false;

    bool massage() const { return kind == TreatmentKind::Massage; }
    bool acupuncture() const { return kind == TreatmentKind::Acupuncture; }
    int limbCount() const { return int(変形徒手[0]) + int(変形徒手[1]) + int(変形徒手[2]) + int(変形徒手[3]); }
    friend bool operator==(const SheetMain &, const SheetMain &) = default;
};

// The treatment-calendar page Technique_Frm.
struct SheetTechnique
{
    int 転帰 = -1;          // list position: 0 継続 … 3 転医
    QDate 集計月度;         // the tally month as the calendar check composed it (its first day)
    qint64 提出回数 = 0;    // the submission count as a whole number
    std::optional<double> 提出回数Number; // the box as a number, nullopt when it holds none
    // The submission count's and the tally month's boxes as shown, which a
    // stored value may fill past the places a person types.
    QString 提出回数Shown;
    QString 集計年Shown;
    QString 集計月Shown;
    SheetDate 集計月;       // the tally month as typed (era optional, day 1)
    bool Chk_返戻 = false;
    bool Chk_初検料 = false;
    int w_INDEX = 30;       // the month's last day minus one
    QList<days::DayCell> days; // index 0 is day 1
    // Per day (index 0 is day 1): the number of 施術FLG, and of the
    // practitioner box (0 when blank) with the box's text without blanks.
    std::array<qint64, days::MonthDayColumns> treatment {};
    std::array<qint64, days::MonthDayColumns> practitioner {};
    std::array<QString, days::MonthDayColumns> practitionerText {};

    friend bool operator==(const SheetTechnique &, const SheetTechnique &) = default;
};

// The illness and consent page Sick_Frm.
struct SheetIllness
{
    SheetText 傷病名;
    SheetText 傷病名その他;
    SheetText 主要症状;
    SheetText その経過;
    int 発病原因 = -1; // list position: 0 その他, 1 業務上, 2 第三者行為
    SheetText 業務上その他;
    SheetText 発病原因理由;
    SheetText レセプト摘要;
    SheetText 既往症;
    SheetText 症状;
    SheetText 経過等1;
    SheetText 施術経過所見;
    SheetText 施術録備考;
    // The onset date: an editable era list without a code, kept as typed.
    SheetText 発病年号;
    SheetText 発病年;
    SheetText 発病月;
    SheetText 発病日;
    SheetDate 初療;
    SheetText 同意医師名;
    SheetText 同意医師カナ;
    SheetText 同意医師病院名;
    SheetText 同意医師所在地;
    SheetText 同意医師電話番号;
    SheetDate 同意;
    SheetDate 同意加療期間_自;
    SheetDate 同意加療期間_至;
    SheetText 傷病名付記;
    bool Chk_交付 = false;
    SheetDate 交付;      // a blank day reads as the month's first for the check
    SheetDate 前回交付;  // month only: its day is 0, the check takes the first
    SheetText 施術報告書内容;
    SheetText 施術報告書経過;
    SheetText 施術報告書特記;
    SheetText 状態記入書;
    QString 施術報告書平均; // as shown

    friend bool operator==(const SheetIllness &, const SheetIllness &) = default;
};

// The five regions the fees count a set of chart boxes in (trunk, right arm,
// left arm, right leg, left leg): a region is marked when any of its boxes is
// ticked.
inline constexpr int MassageRegionCount = 5;
std::array<bool, MassageRegionCount> massageRegionsOf(const std::array<bool, BodyRegionCount> &boxes);

// The second body chart belongs to the second region count: a sheet has it
// only as a massage sheet whose second count is chosen (secondCount not 0).
// Without it the chart holds nothing: the save clears it, every document
// prints it blank, and no check names a stored tick of it.
bool hasSecondChart(TreatmentKind kind, qint64 secondCount);
// The 28 values every front page prints of the body chart (R_施術録（人体図）
// after its 患者ID), the first set then the second, 1 a ticked box: the
// second set all 0 without the second chart (hasSecondChart).
std::array<int, 2 * BodyRegionCount> printedBodyChart(const std::array<bool, BodyRegionCount> &first,
                                                      const std::array<bool, BodyRegionCount> &second,
                                                      bool secondChart);

// The insurance-card page Insurance_Frm with its body chart.
struct SheetCard
{
    SheetText 被保険者証記号;
    SheetText 被保険者証番号;
    QString 被保険者名; // without trailing blanks; leading ones stay
    SheetText 被保険者カナ;
    Sex sex = Sex::None;
    SheetDate 生年月日;
    SheetText 郵便番号;
    SheetText 住所;
    SheetText 住所カナ;
    SheetText 電話番号;
    SheetDate 資格取得;
    SheetDate 有効期限;
    SheetText 事業所の名称;
    SheetText 事業所の所在地;
    SheetText 保険者番号;
    static constexpr int 保険者番号Places = 10; // what a person types into its box
    SheetText 保険者名;
    SheetText 保険者所在地;
    SheetText 患者住所;
    SheetText 患者住所カナ;
    SheetText 患者電話番号;
    SheetText 患者郵便番号;
    std::array<bool, BodyRegionCount> 人体図 {};  // first set, in bodyRegionNames() order
    std::array<bool, BodyRegionCount> 人体図2 {}; // second set

    friend bool operator==(const SheetCard &, const SheetCard &) = default;
};

// The receipt values kept with the sheet (the print window edits them).
struct SheetReceipt
{
    qint64 eraCode = 0;
    SheetText 年;
    SheetText 月;
    SheetText 日;
    Money 材料代;
    Money その他;
    SheetText その他名;
    SheetText 備考;
    QVariant 形式 = 0; // as stored (SheetPrintOptions::領収書（形式）)
    int 委任欄氏名FLG = 0;
    int 福祉施術所名FLG = 0;

    friend bool operator==(const SheetReceipt &, const SheetReceipt &) = default;
};

// One row of the home-visit work table W_往療, as stored there.
struct VisitWorkRow
{
    int 行 = 0;
    QString 往療ID;
    QString 前患家名;
    QString 住所;
    Distance 距離;
    int 特別地域FLG = 0;
    // The stored distance whole where its box does not take it ("5.25",
    // "-3", "123.45": storedDistancePastBox), which the box shows and the
    // save names; "" for one the box takes, read as its tenth.
    QString 距離Shown{};
    // The stored 特別地域FLG its check box does not stand for (2, 1.5, 'a'), as
    // stored: the box shows it unticked, and it is written back as it stands
    // until the box is clicked; the save and every print name it. "" for 0 and 1.
    QString 特別地域Unlisted{};

    friend bool operator==(const VisitWorkRow &, const VisitWorkRow &) = default;
};

// A home-visit place's row as a statement reads it, its columns [行],
// [往療ID], [前患家名], [住所], [距離], [特別地域FLG] in that order from 0:
// the distance and the flag each kept as stored where its box does not take it.
VisitWorkRow storedVisitRow(const Statement &st);
// A stored 特別地域FLG its check box does not stand for, as stored
// (VisitWorkRow::特別地域Unlisted): "" for 0, 1 and Null, a whole number
// judged without its text.
QString unlistedPlaceFlag(const QVariant &stored);
// A stored 特別地域FLG as a place's rows keep it: the whole number of 0 and 1,
// else the text written back in its place (VisitWorkRow::特別地域Unlisted).
QVariant storedPlaceFlag(const VisitWorkRow &row);

struct SheetValue
{
    SheetMain main;
    SheetTechnique technique;
    SheetIllness illness;
    SheetCard card;
    QList<VisitWorkRow> visitRows; // W_往療, in any order; the save skips rows without a place name
    SheetReceipt receipt;
    SheetPrintOptions printOptions;     // the receipt values as kept, for a default to replace
    qint64 institutionId = 0;
    QDate month;                        // the working month's first day
    QString monthText;                  // the same as "yyyy/mm/dd"
    std::array<QString, 9> PractitionerNames; // 0 the institution's practitioner, 1-8 home-visit ones
    int CurrentEraCode = 0;             // 年号ｺｰﾄﾞ of the control row
    std::optional<int> 最大距離;        // km, of the control row; none: no place is held to it
    bool neverStored = false;           // a new or copied sheet that no save has stored yet
    QByteArray loadedDigest;            // storedSheetDigest() of the sheet as loaded or last saved
    QDate today;                        // the save date (the caller's clock)
};

} // namespace kb::sheet
