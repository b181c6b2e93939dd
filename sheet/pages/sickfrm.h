#pragma once

#include "sheet/pages/sheetpage.h"

class QComboBox;
class QLineEdit;

namespace kb::sheet {

// The illness and consent page. Until it is built it holds only what the
// main window touches: the illness name `傷病名` and the main symptom `主要症状`.
class SickFrm : public SheetPage
{
    Q_OBJECT
public:
    explicit SickFrm(const QString &monthCaption);

    QComboBox *傷病名() const { return m_illness; }
    QLineEdit *主要症状() const { return m_symptom; }

private:
    QComboBox *m_illness;
    QLineEdit *m_symptom;
};

} // namespace kb::sheet
