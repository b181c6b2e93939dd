#pragma once

#include "common/listdialog.h"

namespace kb::institution {

// The institution picker: the first nine institutions in ID order, each row
// the practitioner's name (after one blank) beside the ID, the count of every
// institution in the status bar; no search, no scrolling. A new dialog for
// every use, read afresh.
class sMan_Frm : public ListDialog
{
    Q_OBJECT

public:
    static constexpr int Rows = 9;

    // Returns the picked 機関ID as text, or an empty text when nothing was picked.
    static QString pick(Database &monthDb, QWidget *parent = nullptr);

    explicit sMan_Frm(Database &monthDb, QWidget *parent = nullptr);

protected:
    ListQueryPlan queryPlan() const override;
    QList<SearchTerm> termsFromBoxes() const override { return {}; }
};

} // namespace kb::institution
