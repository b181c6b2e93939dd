#pragma once

#include <QString>

namespace kb {

// The work database's grouping views over the day rows R_施術録（裏面）M, for one
// patient. The engine does not carry a "WHERE 患者ID=?" into a view that groups:
// read through the view, one patient's query regroups the day rows of every
// patient of the batch, and a batch becomes quadratic. The queries here deliver
// the same rows and columns as the views for one patient, filtering the day rows
// by 患者ID (an indexed column) before they group. Each takes one parameter, the
// patient ID; use it as a table: "SELECT ... FROM (" + patientRowsOf(v) + ")".
enum class DayRowView {
    TreatmentDays,  // Q_レセプト（施術日）
    FirstVisitFees, // Q_レセプト（初検料）
    FeeClass1,      // Q_レセプト（料金１） .. （料金４）
    FeeClass2,
    FeeClass3,
    FeeClass4,
    DistanceFees,   // Q_レセプト（往療料）
    SpecialArea,    // Q_レセプト（特別地域）
};

inline constexpr DayRowView kDayRowViews[] = {
    DayRowView::TreatmentDays, DayRowView::FirstVisitFees, DayRowView::FeeClass1, DayRowView::FeeClass2,
    DayRowView::FeeClass3,     DayRowView::FeeClass4,      DayRowView::DistanceFees, DayRowView::SpecialArea};

// The name of the stored view, for readers that want the whole table.
QString viewName(DayRowView view);

// The view's rows of one patient; one parameter, the patient ID.
QString patientRowsOf(DayRowView view);

// Fee class 1..4 as its view.
DayRowView feeClassView(int feeClass);

} // namespace kb
