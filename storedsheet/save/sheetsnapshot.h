#pragma once

#include "storedsheet/save/dayrows.h"
#include "storedsheet/sheetprintoptions.h"
#include "storedsheet/sheetvalue.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace kb::sheet {

// Everything the save of a patient sheet reads, copied from the four sheet
// windows as their controls hold it: texts as shown (untrimmed), option and
// tick states, list positions (-1 for no selection) and the code texts of the
// hidden twin lists. Members are named after their controls. The row builders
// apply the stored forms; nothing here is converted yet.

// The main window MEIN_Frm.
struct MainValues
{
    QString 患者ID;
    QString 患者名;
    QString カナ;
    bool Opt_男性 = false;
    bool Opt_女性 = false;
    QString 年号;   // birth-date era as shown, "" with no selection
    QString 年号CD; // its code (twin of 年号)
    QString 年;
    QString 月;
    QString 日;
    QString 続柄;
    QString 保険種別;   // the shown name
    QString 保険種別CD; // its code
    bool Opt_負担1割 = false;
    bool Opt_負担老2割 = false;
    bool Opt_負担老3割 = false;
    bool Opt_負担3割 = false;
    bool Opt_負担2割 = false;
    bool Opt_負担なし = false;
    QString 都道府県名;
    QString 市町村名;
    QString 保険者番号; // late-elderly insurer number
    int まる福 = -1;    // list position: 0 なし … 5 被爆者
    UnlistedCodes unlisted; // the stored codes no choice stands for (SheetMain)
    QString 福祉番号;
    QString 福祉番号_市町村名;
    QString まる福_受給者番号;
    bool Opt_自己負担1割 = false;
    bool Opt_自己負担額 = false;
    bool Opt_自己負担なし = false;
    QString 自己負担額;
    bool Opt_マッサージ = false;
    bool Opt_鍼灸 = false;
    QString マッサージ部位数;  // shown text, "" with no selection
    QString マッサージ部位数2;
    bool Chk_変右上肢 = false;
    bool Chk_変左上肢 = false;
    bool Chk_変右下肢 = false;
    bool Chk_変左下肢 = false;
    int 鍼灸施術内容 = -1; // list position: -1 none, 0 the empty item
    QString 鍼灸施術内容CD;
    bool Opt_温罨なし = false;
    bool Opt_温罨法 = false;
    bool Opt_温罨電光器 = false;
    bool Chk_電気針 = false;
    bool Chk_電気温灸器 = false;
    bool Chk_電気光線器具 = false;
    bool Opt_往療あり = false;
    bool Opt_往療なし = false;
    QString 往療理由;
    bool Chk_往療理由1 = false;
    bool Chk_往療理由2 = false;
    bool Chk_往療理由3 = false;
    QString 要介護度;
    QString 距離_施術所;
    bool Chk_特地_施術所 = false;
    bool 一括出力FLG = false;
    bool Chk_世帯主でない本人 = false;

    // Whether the controls the checks look at are enabled.
    bool 福祉番号Enabled = false;
    bool まる福_受給者番号Enabled = false;
    bool 距離_施術所Enabled = false;

    friend bool operator==(const MainValues &, const MainValues &) = default;
};

// The treatment-calendar page Technique_Frm.
struct TechniqueValues
{
    int 転帰 = -1;     // list position: 0 継続 … 3 転医
    QDate 集計月度;    // the tally month as the calendar check composed it (its first day)
    QString 提出回数;
    QString 年号; // the tally month as typed: era as shown, era year, month
    QString 年;
    QString 月;
    bool Chk_返戻 = false;
    bool Chk_初検料 = false;
    int w_INDEX = 30;  // the month's last day minus one
    QList<DayCell> days; // index 0 is day 1

    friend bool operator==(const TechniqueValues &, const TechniqueValues &) = default;
};

// The illness and consent page Sick_Frm.
struct SickValues
{
    QString 傷病名;
    QString 傷病名その他;
    QString 主要症状;
    QString その経過;
    int 発病原因 = -1; // list position: 0 その他, 1 業務上, 2 第三者行為
    QString 業務上その他;
    QString 発病原因理由;
    QString レセプト摘要;
    QString 既往症;
    QString 症状;
    QString 経過等1;
    QString 施術経過所見;
    QString 施術録備考;
    QString 発病年号; // editable list without a twin: its shown text
    QString 発病年;
    QString 発病月;
    QString 発病日;
    QString 初療年号; // as shown
    QString 初療年号CD;
    QString 初療年;
    QString 初療月;
    QString 初療日;
    QString 同意医師名;
    QString 同意医師カナ;
    QString 同意医師病院名;
    QString 同意医師所在地;
    QString 同意医師電話番号;
    QString 同意年号; // as shown
    QString 同意年号CD;
    QString 同意年;
    QString 同意月;
    QString 同意日;
    QString 同意加療期間_自年号; // as shown
    QString 同意加療期間_自年号CD;
    QString 同意加療期間_自年;
    QString 同意加療期間_自月;
    QString 同意加療期間_自日;
    QString 同意加療期間_至年号; // as shown
    QString 同意加療期間_至年号CD;
    QString 同意加療期間_至年;
    QString 同意加療期間_至月;
    QString 同意加療期間_至日;
    QString 傷病名付記;
    bool Chk_交付 = false;
    QString 交付年号; // as shown
    QString 交付年号CD;
    QString 交付年;
    QString 交付月;
    QString 交付日;
    QString 前回交付年号; // as shown
    QString 前回交付年号CD;
    QString 前回交付年;
    QString 前回交付月;
    QString 施術報告書内容;
    QString 施術報告書経過;
    QString 施術報告書特記;
    QString 状態記入書;
    QString 施術報告書平均;

    friend bool operator==(const SickValues &, const SickValues &) = default;
};

// The insurance-card page Insurance_Frm with its body chart.
struct InsuranceValues
{
    QString 被保険者証記号;
    QString 被保険者証番号;
    QString 被保険者名;
    QString 被保険者カナ;
    bool Opt_男性 = false;
    bool Opt_女性 = false;
    QString 年号; // as shown
    QString 年号CD;
    QString 年;
    QString 月;
    QString 日;
    QString 郵便番号;
    QString 住所;
    QString 住所カナ;
    QString 電話番号;
    QString 資格取得年号; // as shown
    QString 資格取得年号CD;
    QString 資格取得年;
    QString 資格取得月;
    QString 資格取得日;
    QString 有効期限年号; // as shown
    QString 有効期限年号CD;
    QString 有効期限年;
    QString 有効期限月;
    QString 有効期限日;
    QString 事業所の名称;
    QString 事業所の所在地;
    QString 保険者番号;
    QString 保険者名;
    QString 保険者所在地;
    QString 患者住所;
    QString 患者住所カナ;
    QString 患者電話番号;
    QString 患者郵便番号;
    std::array<bool, BodyRegionCount> 人体図 {};  // first set, in bodyRegionNames() order
    std::array<bool, BodyRegionCount> 人体図2 {}; // second set

    friend bool operator==(const InsuranceValues &, const InsuranceValues &) = default;
};

struct SheetSnapshot
{
    MainValues main;
    TechniqueValues technique;
    SickValues sick;
    InsuranceValues insurance;
    QList<VisitWorkRow> visitRows; // W_往療, in any order; the save skips rows without a place name
    SheetPrintOptions printOptions;
    QString CurrentInstitutionId; // the institution ID as text
    QString CurrentMonth;         // "yyyy/mm/dd" of the working month's first day
    std::array<QString, 9> PractitionerNames; // 0 the institution's practitioner, 1-8 home-visit ones
    int CurrentEraCode = 0;       // 年号ｺｰﾄﾞ of the control row
    std::optional<int> 最大距離;  // km, of the control row; none: no place is held to it
    bool neverStored = false;     // a new or copied sheet that no save has stored yet
    QByteArray loadedDigest;      // storedSheetDigest() of the sheet as loaded or last saved
    QDate today;                  // the save date (the caller's clock)
};

} // namespace kb::sheet
