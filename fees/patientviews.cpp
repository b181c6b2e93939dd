/*
 * Builds the SQL that reads one patient's day rows in the shape of the work database's stored
 * views. Callers pick a view by enum value, get either its stored name or an equivalent query, and
 * bind the patient ID to the query's one parameter. Most queries go through a shared template that
 * filters by patient before it groups.
 */
#include "fees/patientviews.h"

namespace kb {

namespace {

const QString kDayRows = QStringLiteral("[R_施術録（裏面）M]");

// Rows of one patient among those that meet the view's condition, grouped by
// the view's own columns.
QString grouped(const QString &columns, const QString &condition, const QString &groupBy)
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE 患者ID=? AND %3 GROUP BY %4")
        .arg(columns, kDayRows, condition, groupBy);
}

QString feeClass(int k)
{
    // arg(k) replaces every %1 in the string. For class 2, two days with 料金2 = 900 and the same
    // 訪問FLG give one row with 回数 2 and 料金 1800; another 訪問FLG or unit price starts a row of its
    // own.
    return grouped(QStringLiteral("患者ID, 訪問FLG, 料金%1 AS 単価, COUNT(*) AS 回数, SUM(料金%1) AS 料金").arg(k),
                   QStringLiteral("料金%1 > 0").arg(k), QStringLiteral("患者ID, 訪問FLG, 料金%1").arg(k));
}

} // namespace

QString viewName(DayRowView view)
{
    switch (view) {
    case DayRowView::TreatmentDays: return QStringLiteral("Q_レセプト（施術日）");
    case DayRowView::FirstVisitFees: return QStringLiteral("Q_レセプト（初検料）");
    case DayRowView::FeeClass1: return QStringLiteral("Q_レセプト（料金１）");
    case DayRowView::FeeClass2: return QStringLiteral("Q_レセプト（料金２）");
    case DayRowView::FeeClass3: return QStringLiteral("Q_レセプト（料金３）");
    case DayRowView::FeeClass4: return QStringLiteral("Q_レセプト（料金４）");
    case DayRowView::DistanceFees: return QStringLiteral("Q_レセプト（往療料）");
    case DayRowView::SpecialArea: return QStringLiteral("Q_レセプト（特別地域）");
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

QString patientRowsOf(DayRowView view)
{
    switch (view) {
    case DayRowView::TreatmentDays:
        // Not grouped: one row for each day row whose total is above 0.
        return QStringLiteral("SELECT 患者ID, 日, 往療距離, 訪問FLG, 往療名 FROM %1 WHERE 患者ID=? AND 合計金額 > 0")
            .arg(kDayRows);
    case DayRowView::FirstVisitFees:
        return QStringLiteral("SELECT 患者ID, 日, 初検料 FROM %1 WHERE 患者ID=? AND 初検料 > 0").arg(kDayRows);
    case DayRowView::FeeClass1: return feeClass(1);
    case DayRowView::FeeClass2: return feeClass(2);
    case DayRowView::FeeClass3: return feeClass(3);
    case DayRowView::FeeClass4: return feeClass(4);
    case DayRowView::DistanceFees:
        return grouped(QStringLiteral("患者ID, 往療距離, 往療料金, COUNT(*) AS 回数, SUM(往療料金) AS 料金"),
                       QStringLiteral("往療料金 > 0"), QStringLiteral("患者ID, 往療距離, 往療料金"));
    case DayRowView::SpecialArea:
        // Grouped by the patient alone, so there is one row at most, and no row, rather than a
        // zero count, when no day has the fee.
        return grouped(QStringLiteral("患者ID, COUNT(*) AS 回数, SUM(特別地域料金) AS 料金"),
                       QStringLiteral("特別地域料金 > 0"), QStringLiteral("患者ID"));
    }
    return QString();
}

DayRowView feeClassView(int feeClass)
{
    switch (feeClass) {
    case 1: return DayRowView::FeeClass1;
    case 2: return DayRowView::FeeClass2;
    case 3: return DayRowView::FeeClass3;
    // Any number other than 1 to 3 also ends here, 0 included.
    default: return DayRowView::FeeClass4;
    }
}

} // namespace kb
