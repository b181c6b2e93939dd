#pragma once

#include "sheet/pages/sheetpage.h"

class QComboBox;
class QLineEdit;

namespace kb::sheet {

// The treatment-calendar page. Until the calendar itself is built it holds
// only what the main window sets: the outcome `転帰` and the claim's
// submission count `提出回数`.
class TechniqueFrm : public SheetPage
{
    Q_OBJECT
public:
    explicit TechniqueFrm(const QString &monthCaption);

    QComboBox *転帰() const { return m_outcome; }
    QLineEdit *提出回数() const { return m_submissions; }

private:
    QComboBox *m_outcome;
    QLineEdit *m_submissions;
};

} // namespace kb::sheet
