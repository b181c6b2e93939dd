#pragma once

#include "fees/feecalc.h"
#include "sheet/pages/homevisitplace.h"
#include "storedsheet/sheetprintoptions.h"

#include <QString>
#include <QVariantMap>

#include <array>

// The values the patient-sheet program keeps for its whole run: what its
// start-up read (month, institution, practitioners, fee settings) and what
// belongs to the sheet on screen (receipt options, home-visit places).
namespace kb::sheet {

// The columns of Q_施術者 the program uses, each named after its column.
// Null texts read "", Null numbers 0.
struct InstitutionRecord
{
    QString 機関ｺｰﾄﾞ;
    QString 登録記号番号;
    QString 免許番号（鍼）;
    QString 免許番号（灸）;
    QString 免許番号（ﾏｯｻｰｼﾞ）;
    QString 会社名1;
    QString 会社名2;
    QString 郵便番号;
    QString 所在地;
    QString 電話番号;
    QString 施術所名;
    QString 施術者名;
    int 最大距離 = 0;
    int 保健所登録区分 = 0;
    int 年号ｺｰﾄﾞ = 0;
};


inline QString CurrentMonthFolder;   // yyyymm of [DATASOURCE] NAME
inline QString CurrentMonth;         // "yyyy/mm/dd", the first day of the month worked in
inline QString CurrentInstitutionId; // 機関ID of Q_施術者 as decimal text
inline InstitutionRecord CurrentInstitution;
inline std::array<QString, 9> PractitionerNames; // 0 施術者名, 1-8 往療施術者名1-8
inline int HasVisitPractitioners = 0;            // 1 when any of PractitionerNames(1-8) is set
inline FeeCalcState FeeCalc;                     // its program settings are set at start-up

// The sheet on screen.
inline SheetPrintOptions PrintOptions;
inline HomeVisitPlaceTable HomeVisitPlaces;

// Fills the start-up values from the row of Q_施術者 (column name -> value).
void takeInstitutionRow(const QVariantMap &row);

// CurrentMonth as the number yyyymmdd (0 when it is not set).
int currentMonthNumber();

// Every place back to empty, entry 0 the clinic with the given distance and flag.
void resetHomeVisitPlaces(Distance clinicDistance, int clinicSpecialArea);

} // namespace kb::sheet
