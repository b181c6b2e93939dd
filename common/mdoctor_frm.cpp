/*
 * Sets up a doctor list on the shared list dialog: a layout, a query and the reading of the search
 * boxes. The box texts become terms through doctorSearchTerms(), and queryPlan() puts the kept
 * condition into the doctor query. Both query functions work without a dialog.
 */
#include "common/mdoctor_frm.h"

#include "common/pickedkey.h"
#include "common/textentry.h"

#include <QLineEdit>

namespace kb {

namespace {

ListLayout doctorLayout()
{
    ListLayout l;
    l.caption = QStringLiteral("医師　検索画面");
    l.title = QStringLiteral("医師 検索画面");
    l.width = 15180;
    l.wholeWindow = true;
    l.height = 8385;
    l.titleWidth = 4200;
    l.headingTop = 1020;
    l.rowTop = 1440;
    l.boxTop = 7245;
    l.scrollLeft = 14655;
    l.closeButton = true;
    l.wheel = true;
    l.wheelHint = true;
    l.pagingFocus = PagingFocus::FirstRow;
    const QString gothic = QStringLiteral("ＭＳ Ｐゴシック");
    const QString mincho = QStringLiteral("ＭＳ Ｐ明朝");
    // The cells take the select list by position, so these entries must keep the order of the
    // columns in doctorListQuery(). The boxes below name their column by index here, 0 for 医師名 to
    // 4 for 医師ID.
    l.columns = {
        {QStringLiteral("Lab_医師名"), QStringLiteral("医師名"), 270, 2800, gothic, true},
        {QStringLiteral("Lab_カナ"), QStringLiteral("フリガナ"), 3090, 2805},
        {QStringLiteral("Lab_病院名"), QStringLiteral("病院名"), 5910, 4400},
        {QStringLiteral("Lab_電話番号"), QStringLiteral("電話番号"), 10320, 3300, mincho},
        {QStringLiteral("Lab_医師ID"), QStringLiteral("医師ID"), 13635, 1000, mincho, false, true, true},
    };
    l.boxes = {
        {QStringLiteral("医師名"), 0},
        {QStringLiteral("カナ"), 1},
        {QStringLiteral("病院名"), 2},
        {QStringLiteral("電話番号"), 3},
        {QStringLiteral("医師ID"), 4, 4, ImeModeDisabled},
    };
    return l;
}

} // namespace

ListQueryPlan doctorListQuery(const QList<SearchTerm> &terms)
{
    ListQueryPlan info;
    info.table = QStringLiteral("M_主治者");
    info.columns = QStringLiteral("医師名,ﾌﾘｶﾞﾅ,病院名,電話番号,医師ID");
    info.terms = terms;
    // Each page is a fresh query, so doctors with the same kana need the second key to keep their
    // places between pages.
    info.order = QStringLiteral("ﾌﾘｶﾞﾅ,医師ID");
    return info;
}

QList<SearchTerm> doctorSearchTerms(const DoctorSearchTexts &texts)
{
    // The ID is matched as text like the rest: " 12 " is trimmed and finds both "012" and "120".
    return likeTerms({{QStringLiteral("医師ID"), texts.医師ID},
                      {QStringLiteral("ﾌﾘｶﾞﾅ"), texts.カナ},
                      {QStringLiteral("医師名"), texts.医師名},
                      {QStringLiteral("病院名"), texts.病院名},
                      {QStringLiteral("電話番号"), texts.電話番号}});
}

mDoctor_Frm::mDoctor_Frm(Database &monthDb, QWidget *parent)
    : ListDialog(monthDb, doctorLayout(), parent)
{
    // The controls must exist before the list fills them and box() looks one up. This runs here
    // because a base constructor cannot reach this class's queryPlan().
    build();
    openList();
    box(QStringLiteral("医師名"))->setFocus();
}

QString mDoctor_Frm::pick(Database &monthDb, QWidget *parent)
{
    // The dialog lives for this call only, so no condition or position carries over to the next
    // one.
    mDoctor_Frm dialog(monthDb, parent);
    return runPickDialog(&dialog);
}

ListQueryPlan mDoctor_Frm::queryPlan() const
{
    return doctorListQuery(condition());
}

QList<SearchTerm> mDoctor_Frm::termsFromBoxes() const
{
    DoctorSearchTexts t;
    t.医師名 = box(QStringLiteral("医師名"))->text();
    t.カナ = box(QStringLiteral("カナ"))->text();
    t.病院名 = box(QStringLiteral("病院名"))->text();
    t.電話番号 = box(QStringLiteral("電話番号"))->text();
    t.医師ID = box(QStringLiteral("医師ID"))->text();
    return doctorSearchTerms(t);
}

} // namespace kb
