/*
 * Keeps one patient search dialog per program and shows it again for each pick, with its
 * condition, sort and position. instance() creates it on first use; a pick or cancel goes through
 * done() and only hides it, while the window's close box marks it for deletion, which pick()
 * carries out once the showing has ended. The query functions at the top turn box texts and sort
 * state into a plan limited to one institution.
 */
#include "common/patient_frm.h"

#include "common/command.h"
#include "common/pickedkey.h"
#include "common/textentry.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace kb {

namespace {

// The QPointer turns null when the dialog is deleted, also by its parent, so instance() then
// builds a new one instead of returning a dead pointer.
QPointer<Patient_Frm> &programInstance()
{
    static QPointer<Patient_Frm> instance;
    return instance;
}

ListLayout patientLayout()
{
    ListLayout l;
    l.caption = QStringLiteral("患者 検索画面");
    l.title = QStringLiteral("患者 検索画面");
    l.width = 15150;
    l.height = 8430;
    l.wholeWindow = true;
    l.titleWidth = 4200;
    l.headingTop = 975;
    l.sortHeadings = true;
    l.rowTop = 1500;
    l.boxTop = 7305;
    l.scrollLeft = 14685;
    l.resetButton = true;
    l.closeButton = true;
    l.wheel = true;
    l.wheelHint = true;
    l.pagingFocus = PagingFocus::SelectedRow;
    l.blankClickPicks = false;
    l.discardOnClose = false;
    l.defaultSort = 1;
    const QString mincho = QStringLiteral("ＭＳ Ｐ明朝");
    // The position here is also the heading's sort index and the place in the select list and in
    // sortKeys of patientListQuery(); a column moved here must move there too.
    l.columns = {
        {QStringLiteral("Lab_患者名"), QStringLiteral("患者名"), 270, 2805, QStringLiteral("ＭＳ Ｐゴシック"), true},
        {QStringLiteral("Lab_カナ"), QStringLiteral("フリガナ ▲"), 3090, 2805},
        {QStringLiteral("Lab_住所"), QStringLiteral("患者住所"), 5910, 4995},
        {QStringLiteral("Lab_施術"), QStringLiteral("施"), 10920, 720, QStringLiteral("ＭＳ Ｐゴシック"), false, true},
        {QStringLiteral("Lab_保険種別"), QStringLiteral("保険種別"), 11655, 1995},
        {QStringLiteral("Lab_患者ID"), QStringLiteral("ID"), 13665, 1000, mincho, false, true, true},
    };
    l.boxes = {
        {QStringLiteral("患者名"), 0},
        {QStringLiteral("カナ"), 1},
        {QStringLiteral("住所"), 2},
        {QStringLiteral("施術"), 3, 1},
        {QStringLiteral("保険種別"), 4},
        {QStringLiteral("患者ID"), 5, 4, ImeModeDisabled},
    };
    return l;
}

} // namespace

ListQueryPlan institutionPatientQuery(qint64 institutionId, const QString &columns, const QList<SearchTerm> &terms,
                                      const QString &sortKey, bool descending)
{
    ListQueryPlan info;
    info.table = QStringLiteral("Q_患者検索画面");
    info.columns = columns;
    info.filter = QStringLiteral("機関ID=?");
    info.filterValues = {institutionId};
    info.terms = terms;
    // Only the chosen key is reversed: 住所名 descending gives "住所名 DESC,ﾌﾘｶﾞﾅ,患者ID", so equal
    // addresses stay in ascending kana order. The ID settles what is still equal and keeps the
    // pages steady.
    info.order = sortKey + (descending ? QStringLiteral(" DESC") : QString()) + QStringLiteral(",ﾌﾘｶﾞﾅ,患者ID");
    info.uniqueKey = QStringLiteral("患者ID");
    return info;
}

ListQueryPlan patientListQuery(qint64 institutionId, const QList<SearchTerm> &terms, int sortIndex, bool descending)
{
    static const char *const sortKeys[] = {"患者名", "ﾌﾘｶﾞﾅ", "住所名", "施術種別", "保険種別ｺｰﾄﾞ", "患者ID"};
    // An index outside 0 to 5, such as the base class's initial -1, sorts by kana. Index 4 sorts
    // by the insurance code, although the cell shows its name.
    const int index = sortIndex >= 0 && sortIndex < 6 ? sortIndex : 1;
    return institutionPatientQuery(institutionId,
                                   QStringLiteral("患者名,ﾌﾘｶﾞﾅ,住所名,"
                                                  "CASE 施術種別 WHEN 0 THEN 'マ' WHEN 1 THEN '鍼' ELSE '' END,"
                                                  "保険種別名,患者ID"),
                                   terms, QString::fromUtf8(sortKeys[index]), descending);
}

QList<SearchTerm> patientSearchTerms(const PatientSearchTexts &texts)
{
    QList<SearchTerm> terms = likeTerms({{QStringLiteral("患者ID"), texts.患者ID},
                                         {QStringLiteral("ﾌﾘｶﾞﾅ"), texts.カナ},
                                         {QStringLiteral("患者名"), texts.患者名},
                                         {QStringLiteral("住所名"), texts.住所}});
    // The cell shows a character but the column holds a code, so the text is translated and
    // compared exactly: "マ" gives 0, "鍼" gives 1. Any other text gives 2, a code the list shows as
    // a blank.
    const QString kind = texts.施術.trimmed();
    if (!kind.isEmpty()) {
        const int code = kind.startsWith(u'マ') ? 0 : kind.startsWith(u'鍼') ? 1 : 2;
        terms.append({QStringLiteral("施術種別"), code, true});
    }
    terms.append(likeTerms({{QStringLiteral("保険種別名"), texts.保険種別}}));
    return terms;
}

Patient_Frm::Patient_Frm(Database &monthDb, qint64 institutionId, QWidget *parent)
    : ListDialog(monthDb, patientLayout(), parent)
    , m_institutionId(institutionId)
{
    build();
    // The button is created by build(), so it can be found only after that call.
    onClick(findChild<QPushButton *>(QStringLiteral("Cmd_リセット")), this, [this] { reset(); });
    openList();
    resetSort();
    // The opening captions: "フリガナ ▲" carries a blank.
    heading(1)->setText(QStringLiteral("フリガナ ▲"));
}

Patient_Frm::~Patient_Frm() = default;

Patient_Frm *Patient_Frm::instance(Database &monthDb, qint64 institutionId, QWidget *parent)
{
    QPointer<Patient_Frm> &instance = programInstance();
    // The arguments count only when the dialog is created; while one is loaded, another database,
    // institution or parent passed here has no effect.
    if (!instance)
        instance = new Patient_Frm(monthDb, institutionId, parent);
    return instance;
}

Patient_Frm *Patient_Frm::loadedInstance()
{
    return programInstance();
}

void Patient_Frm::unload()
{
    // With no dialog loaded this deletes a null pointer, which does nothing.
    delete programInstance().data();
}

QString Patient_Frm::pick(Database &monthDb, qint64 institutionId, QWidget *parent)
{
    // Held as a QPointer because the dialog may be destroyed while it is showing; the test after
    // the run then skips it. The key is already a separate text when the dialog is unloaded.
    QPointer<Patient_Frm> dialog = instance(monthDb, institutionId, parent);
    const QString key = runPickDialog(dialog);
    if (dialog && dialog->unloadRequested())
        unload();
    return key;
}

ListQueryPlan Patient_Frm::queryPlan() const
{
    return patientListQuery(m_institutionId, condition(), sortIndex(), sortDescending());
}

QList<SearchTerm> Patient_Frm::termsFromBoxes() const
{
    PatientSearchTexts t;
    t.患者名 = box(QStringLiteral("患者名"))->text();
    t.カナ = box(QStringLiteral("カナ"))->text();
    t.住所 = box(QStringLiteral("住所"))->text();
    t.施術 = box(QStringLiteral("施術"))->text();
    t.保険種別 = box(QStringLiteral("保険種別"))->text();
    t.患者ID = box(QStringLiteral("患者ID"))->text();
    return patientSearchTerms(t);
}

QWidget *Patient_Frm::noHitsFocus() const
{
    return box(QStringLiteral("患者名"));
}

// The boxes are emptied and the sort restored before the search, which reads both. Clearing the
// selected row comes after it and makes the next showing start in the 患者名 box.
void Patient_Frm::reset()
{
    clearBoxes();
    画面クリア();
    resetSort();
    検索開始();
    setWheelPosition(1);
    setSelectedRow(-1);
    box(QStringLiteral("患者名"))->setFocus();
}

void Patient_Frm::showEvent(QShowEvent *event)
{
    ListDialog::showEvent(event);
    // A close request from an earlier showing must not unload the dialog after this one.
    m_unloadRequested = false;
    if (selectedRow() < 0) {
        box(QStringLiteral("患者名"))->setFocus();
        return;
    }
    // With a row remembered, the list is read again at the kept position, so changes made to the
    // data since the last showing appear.
    refreshAtPosition();
}

void Patient_Frm::closeEvent(QCloseEvent *event)
{
    // Only the window's close box arrives here: a pick, Esc and 閉じる end
    // through done() and keep the dialog.
    if (!m_ending)
        m_unloadRequested = true;
    ListDialog::closeEvent(event);
}

void Patient_Frm::done(int result)
{
    // Set around the base call so that a close event raised within it is not taken for the close
    // box, which would make pick() delete the dialog.
    m_ending = true;
    ListDialog::done(result);
    m_ending = false;
}

} // namespace kb
