#pragma once

#include "storedsheet/sheetprintoptions.h"
#include "storedsheet/sheetvalue.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>

// The stored rows of a sheet as the typed sheet the windows show on a load:
// the one place a stored row becomes values (the save's way back is
// storedsheet/save/sheetrows.h). A column a row lacks or holds as Null reads as an
// empty text or 0. Pure: whatever a reading needs from elsewhere (the
// insurance kind's burden) its caller reads and passes in.
namespace kb::sheet {

using StoredColumns = QHash<QString, QVariant>;

// The stored codes of the main row's option groups, both ways. Every program
// that reads a stored sheet (the sheet program, E_来院暦, the print data and
// the tally)
// decodes its codes here, so that one stored value means one thing to all.
// 負担割合: 0 一割, 1 老三割, 2 三割, 3 二割, 4 老二割, 9 なし; another code
// chooses no button, and no button stores 9.
Burden burdenOfCode(qint64 code);
qint64 burdenCode(Burden burden);
// Co-payment tenths of a burden: 一割 1, 老三割 and 三割 3, 老二割 and 二割 2,
// else 0.
int burdenTenths(Burden burden);
// 負担割合 as a column holds it; nullopt for a value no button stands for:
// Null, an empty text, a text that is no whole number or an unknown code.
std::optional<Burden> burdenOfStored(const QVariant &stored);

// The flags of an insurance kind of M_保険種別 (insurancekind.h reads them).
struct InsuranceKindFlags
{
    bool lateElderly = false; // 老人保健FLG 1: the late-elderly insurer block opens
    bool noBurden = false;    // 負担なしFLG 1: "負担なし" is offered and chosen
};
// The burden the insurance kind chooses on the main window: 負担なし for a
// kind without burden, else 1割 for a late-elderly kind and 3割 for another;
// 1割, the window's first choice, without a kind the master holds.
Burden kindBurden(const std::optional<InsuranceKindFlags> &kind);
// The burden of a stored sheet, as every program that reads one takes it: the
// stored code's, and for a value no button stands for the one the sheet's
// window keeps, its insurance kind's (kindBurden of the sheet's kind; a sheet
// without a kind passes kindBurden(std::nullopt), 1割).
Burden storedBurden(const QVariant &stored, Burden kindBurden);
// （まる福）自己負担: 1 一割, 2 額, 0 none.
qint64 selfPayCode(WelfareSelfPay selfPay);
// 温罨法等: 1 温罨法, 2 温罨法・電光器; any other code is なし (stored as 0).
HotCompress hotCompressOfCode(qint64 code);
qint64 hotCompressCode(HotCompress hot);
// 往療種別: 1 with home visits, any other code without.
HomeVisit homeVisitOfCode(qint64 code);
// まる福種別 as the welfare list's position: 0 なし … 5 被爆者; any other
// value, a Null included, chooses no item (-1), which is no welfare kind.
int welfareKindOfCode(qint64 code);
// （まる福）自己負担: 1 一割, 2 額, any other code なし.
WelfareSelfPay selfPayOfCode(qint64 code);
// A stored yes/no flag (施術報告書FLG, 初検料FLG, 返戻FLG, the limb and region
// boxes): only 1 is yes.
inline bool flagOfCode(qint64 code) { return code == 1; }

// 鍼灸電療: the three electric treatments. The column holds three digits
// (電気針, 電気温灸器, 電気光線器具); a number is read in that three-digit form,
// padded with zeros ("1" is "001": the light device), and a digit 1 ticks its
// treatment.
struct ElectroTreatments
{
    bool needle = false;
    bool moxaHeater = false;
    bool light = false;

    bool any() const { return needle || moxaHeater || light; }
    friend bool operator==(const ElectroTreatments &, const ElectroTreatments &) = default;
};
ElectroTreatments electroOfStored(const QString &stored);

// The main row of Q_受療者票 as the main window shows it, with the values the
// window keeps for the calendar page and the receipt.
struct MainRow
{
    qint64 機関ID = 0;
    QString 患者名;
    QString ﾌﾘｶﾞﾅ;
    int 施術種別 = 0;
    int 性別 = 0;
    int 生年月日（年号） = 0;
    // 生年月日（年）, （月）, （日） as stored: a box shows each as stored.
    std::array<QVariant, 3> 生年月日;
    QString 続柄;
    int 保険種別ｺｰﾄﾞ = 0;
    Burden burden = Burden::None; // 負担割合 as storedBurden() reads it
    QString 老保都道府県名; // （老保）都道府県名
    QString 老保市町村名;   // （老保）市町村名
    qint64 まる福種別 = 0;
    QString 福祉番号;       // （まる福）福祉番号
    QString 福祉市町村名;   // （まる福）市町村名
    QString 受給者番号;     // （まる福）受給者番号
    int 自己負担 = 0;       // （まる福）自己負担
    QString 自己負担額;     // （まる福）自己負担額, as stored
    int 鍼灸施術内容ｺｰﾄﾞ = 0;
    QString 鍼灸電療;
    int ﾏｯｻｰｼﾞ部位数 = 0;
    int ﾏｯｻｰｼﾞ部位数2 = 0;
    int 温罨法等 = 0;
    int 変形徒手右上肢 = 0;
    int 変形徒手左上肢 = 0;
    int 変形徒手右下肢 = 0;
    int 変形徒手左下肢 = 0;
    int 往療種別 = 0;
    QString 往療理由;
    QString 要介護度;
    int 往療理由1 = 0;
    int 往療理由2 = 0;
    int 往療理由3 = 0;
    Distance 施術所距離;
    QString 施術所距離Shown; // as its box shows it (storedDistanceText); "": the distance's tenth
    int 施術所特別地域FLG = 0;
    int 一括出力FLG = 0;

    // Kept for the calendar page.
    QDate 集計月度;
    int レセプト回数 = 0;
    QString レセプト回数Shown; // as stored (storedNumberText)
    int 返戻FLG = 0;
    int 初検料FLG = 0;
    int 転帰 = 0;

    SheetPrintOptions printOptions;
    // The coded columns whose stored code no choice stands for
    // (unlistedCodes), as stored.
    UnlistedCodes unlisted;
};

// The main row as the typed sheet the main window shows: the stored codes
// become the option groups' choices (the codes above; 施術種別 0 massage, else
// acupuncture; 性別 1 female), a 0 number a blank box or no choice; the amount
// keeps its stored text as shown. The electric treatments of an acupuncture
// sheet are read whatever its content, as every program reads and charges
// them. Era names, list positions the load does not
// know and the checks' results stay empty.
SheetMain storedMain(const MainRow &row);
// The calendar page's values of the main row: 転帰 1–4 as the list position
// 0–3 (else none), the tally month, the submission count (1 when the row has
// none) and the two flags.
SheetTechnique storedTechnique(const MainRow &row);

// E_受療者票（傷病等）. 発病原因 1–3 is the list position 0–2; other values
// leave the list without a choice. The onset date is kept as typed.
SheetIllness storedIllness(const StoredColumns &row);

// E_受療者票（保険証）, without the body chart. 性別 1 is female, any other
// value male.
SheetCard storedCard(const StoredColumns &row);

// E_受療者票（人体図）: a region is ticked when its column holds 1; the second
// set's columns bear the region's name with a "2".
struct StoredChart
{
    std::array<bool, BodyRegionCount> 人体図 {};
    std::array<bool, BodyRegionCount> 人体図2 {};
};
StoredChart storedChart(const StoredColumns &row);

} // namespace kb::sheet
