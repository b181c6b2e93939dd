#pragma once

#include "sheet/pages/sheetpage.h"

class QLineEdit;

namespace kb::sheet {

// The insurance-card and body-chart page. Until it is built it holds only what
// the main window writes: the insurer number `保険者番号` and name `保険者名`.
class InsuranceFrm : public SheetPage
{
    Q_OBJECT
public:
    explicit InsuranceFrm(const QString &monthCaption);

    QLineEdit *保険者番号() const { return m_number; }
    QLineEdit *保険者名() const { return m_name; }

private:
    QLineEdit *m_number;
    QLineEdit *m_name;
};

} // namespace kb::sheet
