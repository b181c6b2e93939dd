#pragma once

#include "fees/feeinputs.h"

#include <QString>

#include <array>

namespace kb {

struct PrintDataContext;

// The treatment record's front page: for the patient, or for every batch
// patient when patientId is empty, writes one R_施術録（表面） row (71
// values) and one R_施術録（人体図） row (29 values) per sheet of
// Q_一括出力（施術録_表面） / Q_一括出力（施術録_人体図）. Both tables hold the
// rows of this call only. A Null text reads as "", a Null number as 0. On
// failure nothing is kept and DbError is thrown.
void BuildRecordFrontData(PrintDataContext &ctx, const QString &patientId);

// The text rules of the front page, shared with the sheet's print window.
namespace fronttext {
// 「45年 3月 12日」: a part that is 0 is one blank (「45年  月  日」); "" when all are 0.
QString partText(int year, int month, int day);
// The era name, a blank and the part text (「平成 30年 4月  日」); "" when all parts are 0.
QString eraPartText(const QString &eraName, int year, int month, int day);
// 「令和  5年  4月 10日」: era name, a blank, each number below 10 with a
// leading blank; "" when all parts are 0.
QString paddedDate(const QString &eraName, int year, int month, int day);
// The onset date stored as texts: 「令和5年4月」, each unit only after a part
// that is not blank once trimmed.
QString onsetText(const QString &eraName, const QString &year, const QString &month, const QString &day);
// 「令和5年4月1日」: the era name's first two characters and the parts as
// they are, without any test.
QString firstTreatmentText(const QString &eraName, int year, int month, int day);
// The stored names joined with "、", each only when not empty.
QString diseaseNames(const QString &name, const QString &other, const QString &note);
} // namespace fronttext

// The kind-dependent flags of the front page, from the sheet the fees are
// given (the stored sheet's one reading, or the sheet on screen), so that the
// page marks what is charged; the flags of the other kind are 0.
struct TreatmentFlags
{
    int 鍼FLG = 0;
    int 灸FLG = 0;
    int ﾏｯｻｰｼﾞFLG = 0;
    int 温罨法等 = 0;
    int 電気針FLG = 0;
    int 電気温灸器FLG = 0;
    int 電気光線器具FLG = 0;
    int 変形徒手FLG = 0;
    std::array<int, 4> 変形徒手{}; // 右上肢, 左上肢, 右下肢, 左下肢
};

TreatmentFlags treatmentFlags(const sheet::FeeSheet &sheet);

} // namespace kb
