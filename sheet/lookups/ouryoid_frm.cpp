/*
 * Shows the patients of one institution in the shared list dialog, which is given a layout, a
 * query and the terms read from the search boxes. The constructor builds the widgets, wires the
 * reset button, opens the list and puts the sort back to kana ascending. Query and headings both
 * rest on the sort state held by the base class, so a change of order goes through that state and
 * not through the query alone.
 */
#include "sheet/lookups/ouryoid_frm.h"

#include "common/command.h"
#include "common/patient_frm.h"
#include "common/pickedkey.h"
#include "common/textentry.h"

#include <QLineEdit>
#include <QPushButton>

namespace kb::sheet {

namespace {

ListLayout homeVisitLayout()
{
    ListLayout l;
    l.caption = QStringLiteral("往療患者ＩＤ 検索画面");
    l.title = QStringLiteral("往療患者ＩＤ 検索画面");
    l.width = 13950;
    l.height = 8430;
    l.titleWidth = 5000;
    l.headingTop = 990;
    l.sortHeadings = true;
    l.rowTop = 1515;
    l.boxTop = 7320;
    l.scrollLeft = 13395;
    l.resetButton = true;
    l.closeButton = true;
    l.wheel = true;
    l.wheelHint = true;
    l.pagingFocus = PagingFocus::Unchanged;
    l.defaultSort = 1;
    l.columns = {
        {QStringLiteral("Lab_患者名"), QStringLiteral("患者名"), 270, 2805, QStringLiteral("ＭＳ Ｐゴシック"), true},
        {QStringLiteral("Lab_カナ"), QStringLiteral("フリガナ ▲"), 3075, 2805},
        {QStringLiteral("Lab_住所"), QStringLiteral("患者住所"), 5880, 6495},
        {QStringLiteral("Lab_患者ID"), QStringLiteral("ID"), 12375, 1000, QStringLiteral("ＭＳ Ｐ明朝"), false, true, true},
    };
    l.boxes = {
        {QStringLiteral("患者名"), 0, 0, 4},
        {QStringLiteral("カナ"), 1, 0, 5},
        {QStringLiteral("住所"), 2, 0, 4},
        {QStringLiteral("患者ID"), 3, 4, ImeModeDisabled},
    };
    return l;
}

} // namespace

ListQueryPlan homeVisitPatientQuery(qint64 institutionId, const QList<SearchTerm> &terms, int sortIndex,
                                    bool descending)
{
    static const char *const sortKeys[] = {"患者名", "ﾌﾘｶﾞﾅ", "住所名", "患者ID"};
    // An index outside 0 to 3 falls back to 1, the kana column, so -1 and 4 both sort by ﾌﾘｶﾞﾅ and
    // the array is not read out of bounds.
    const int index = sortIndex >= 0 && sortIndex < 4 ? sortIndex : 1;
    return institutionPatientQuery(institutionId, QStringLiteral("患者名,ﾌﾘｶﾞﾅ,住所名,患者ID"), terms,
                                   QString::fromUtf8(sortKeys[index]), descending);
}

OuryoID_Frm::OuryoID_Frm(Database &monthDb, qint64 institutionId, QWidget *parent)
    : ListDialog(monthDb, homeVisitLayout(), parent)
    , m_institutionId(institutionId)
{
    build();
    // The button is found by its object name, so build() has to run before this line.
    onClick(findChild<QPushButton *>(QStringLiteral("Cmd_リセット")), this, [this] { reset(); });
    openList();
    resetSort();
    // resetSort() leaves this caption as フリガナ▲ without a blank; the dialog opens with the blank,
    // as in the layout.
    heading(1)->setText(QStringLiteral("フリガナ ▲"));
    box(QStringLiteral("患者名"))->setFocus();
}

QString OuryoID_Frm::pick(Database &monthDb, qint64 institutionId, QWidget *parent)
{
    OuryoID_Frm dialog(monthDb, institutionId, parent);
    return runPickDialog(&dialog);
}

// Boxes and sort are put back before 検索開始() runs, so the new list has no condition and stands in
// kana order. Position and focus follow once its rows are there.
void OuryoID_Frm::reset()
{
    clearBoxes();
    画面クリア();
    resetSort();
    検索開始();
    setWheelPosition(1);
    focusRow(0);
}

ListQueryPlan OuryoID_Frm::queryPlan() const
{
    return homeVisitPatientQuery(m_institutionId, condition(), sortIndex(), sortDescending());
}

// The box names are not the column names: カナ searches ﾌﾘｶﾞﾅ and 住所 searches 住所名.
QList<SearchTerm> OuryoID_Frm::termsFromBoxes() const
{
    return likeTerms({{QStringLiteral("患者ID"), box(QStringLiteral("患者ID"))->text()},
                      {QStringLiteral("ﾌﾘｶﾞﾅ"), box(QStringLiteral("カナ"))->text()},
                      {QStringLiteral("患者名"), box(QStringLiteral("患者名"))->text()},
                      {QStringLiteral("住所名"), box(QStringLiteral("住所"))->text()}});
}

QWidget *OuryoID_Frm::noHitsFocus() const
{
    return box(QStringLiteral("患者名"));
}

} // namespace kb::sheet
