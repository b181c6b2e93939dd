#pragma once

#include "common/listdialog.h"

namespace kb::sheet {

// The lookup behind a home-visit row's 往療ID: the patients of the current
// institution from Q_患者検索画面, four search boxes, four sorting headings,
// the mouse wheel. Each opening is a new dialog; paging leaves the focus on
// its row.
class OuryoID_Frm : public ListDialog
{
    Q_OBJECT

public:
    // F1 in a 往療ID box: the picked 患者ID, or "" for no choice.
    static QString pick(Database &monthDb, qint64 institutionId, QWidget *parent = nullptr);
    OuryoID_Frm(Database &monthDb, qint64 institutionId, QWidget *parent = nullptr);

    // 画面クリア's button: empty boxes, kana order, the whole list.
    void reset();

protected:
    ListQueryPlan queryPlan() const override;
    QList<SearchTerm> termsFromBoxes() const override;
    QWidget *noHitsFocus() const override;

private:
    qint64 m_institutionId;
};

// The query of the list: institution, condition and sort heading (0 患者名,
// 1 ﾌﾘｶﾞﾅ, 2 住所名, 3 患者ID); the order always ends ",ﾌﾘｶﾞﾅ,患者ID".
ListQueryPlan homeVisitPatientQuery(qint64 institutionId, const QList<SearchTerm> &terms, int sortIndex,
                                    bool descending);

} // namespace kb::sheet
