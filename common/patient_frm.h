#pragma once

#include "common/listdialog.h"

namespace kb {

// The patient search of every program that opens a sheet by patient ID (F1 in
// its patient-ID field): the patients of one institution from Q_患者検索画面,
// six search boxes, six sorting headings. One instance per program: a pick,
// Esc or 閉じる only hide it, so the next F1 finds the same texts, order,
// position and row; the window's close box unloads it, and the next F1 loads
// it afresh.
class Patient_Frm : public ListDialog
{
    Q_OBJECT

public:
    // The one call of the callers: shows the program's instance (loading it
    // for institutionId on first use) and returns the picked 患者ID, or an
    // empty text when nothing was picked.
    static QString pick(Database &monthDb, qint64 institutionId, QWidget *parent = nullptr);
    // The program's instance, loaded when there is none.
    static Patient_Frm *instance(Database &monthDb, qint64 institutionId, QWidget *parent = nullptr);
    // The loaded instance, or nullptr.
    static Patient_Frm *loadedInstance();
    // Unloads the instance (the host window closes, or its close box was used).
    static void unload();

    ~Patient_Frm() override;

    // 画面クリア's button: empty boxes, kana order, the whole list.
    void reset();
    bool unloadRequested() const { return m_unloadRequested; }

protected:
    ListQueryPlan queryPlan() const override;
    QList<SearchTerm> termsFromBoxes() const override;
    QWidget *noHitsFocus() const override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    Patient_Frm(Database &monthDb, qint64 institutionId, QWidget *parent);

    qint64 m_institutionId;
    bool m_unloadRequested = false;
    bool m_ending = false;
};

// The patients of one institution from Q_患者検索画面 with the given select
// list (a fixed text), ordered by sortKey (a fixed column name), then
// ",ﾌﾘｶﾞﾅ,患者ID".
ListQueryPlan institutionPatientQuery(qint64 institutionId, const QString &columns, const QList<SearchTerm> &terms,
                                      const QString &sortKey, bool descending);

// The query of the patient list: institution, condition and sort heading
// (0 患者名, 1 ﾌﾘｶﾞﾅ, 2 住所名, 3 施術種別, 4 保険種別ｺｰﾄﾞ, 5 患者ID); the order
// always ends ",ﾌﾘｶﾞﾅ,患者ID".
ListQueryPlan patientListQuery(qint64 institutionId, const QList<SearchTerm> &terms, int sortIndex,
                               bool descending);

// The patient search texts as terms, in the order 患者ID, カナ, 患者名, 住所,
// 施術, 保険種別; blank boxes add nothing, blanks around a text are dropped.
// 施術 compares 施術種別 with 0 for "マ", 1 for "鍼", 2 for any other first
// character (no sheet has 2).
struct PatientSearchTexts
{
    QString 患者名, カナ, 住所, 施術, 保険種別, 患者ID;
};
QList<SearchTerm> patientSearchTerms(const PatientSearchTexts &texts);

} // namespace kb
