#pragma once

#include "common/listdialog.h"

namespace kb {

// The consenting-doctor search over M_主治者: every doctor, in kana order,
// then by 医師ID; five search boxes, no sorting headings. A new dialog for
// every F1, discarded after each pick or cancel.
class mDoctor_Frm : public ListDialog
{
    Q_OBJECT

public:
    // The one call of the callers: returns the picked three-digit 医師ID, or an
    // empty text when nothing was picked.
    static QString pick(Database &monthDb, QWidget *parent = nullptr);

    explicit mDoctor_Frm(Database &monthDb, QWidget *parent = nullptr);

protected:
    ListQueryPlan queryPlan() const override;
    QList<SearchTerm> termsFromBoxes() const override;
};

// The query of the doctor list for a condition.
ListQueryPlan doctorListQuery(const QList<SearchTerm> &terms);

// The doctor search texts as terms, in the order 医師ID, ﾌﾘｶﾞﾅ, 医師名, 病院名,
// 電話番号; blank texts add nothing.
struct DoctorSearchTexts
{
    QString 医師名, カナ, 病院名, 電話番号, 医師ID;
};
QList<SearchTerm> doctorSearchTerms(const DoctorSearchTexts &texts);

} // namespace kb
