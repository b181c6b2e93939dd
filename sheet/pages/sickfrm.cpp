#include "sheet/pages/sickfrm.h"

#include "common/formparts.h"

#include <QComboBox>
#include <QLineEdit>

namespace kb::sheet {

SickFrm::SickFrm(const QString &monthCaption)
    : SheetPage(QStringLiteral("Sick_Frm"), QStringLiteral("傷病等"), monthCaption)
{
    addDialogLabel(this, QStringLiteral("lbl_傷病名"), QStringLiteral("傷病名"), 240, 1200, 1000, 315);
    m_illness = new QComboBox(this);
    m_illness->setObjectName(QStringLiteral("傷病名"));
    m_illness->setEditable(true);
    m_illness->setGeometry(twipsRect(1320, 1170, 5000, 360));
    addDialogLabel(this, QStringLiteral("lbl_主要症状"), QStringLiteral("主要症状"), 240, 1680, 1000, 315);
    m_symptom = new QLineEdit(this);
    m_symptom->setObjectName(QStringLiteral("主要症状"));
    m_symptom->setGeometry(twipsRect(1320, 1650, 8000, 360));
}

} // namespace kb::sheet
