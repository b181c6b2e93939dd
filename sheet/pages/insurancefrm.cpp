#include "sheet/pages/insurancefrm.h"

#include "common/formparts.h"

#include <QLineEdit>

namespace kb::sheet {

InsuranceFrm::InsuranceFrm(const QString &monthCaption)
    : SheetPage(QStringLiteral("Insurance_Frm"), QStringLiteral("保険証"), monthCaption)
{
    addDialogLabel(this, QStringLiteral("lbl_保険者番号"), QStringLiteral("保険者番号"), 240, 1200, 1200, 315);
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("保険者番号"));
    m_number->setMaxLength(8);
    m_number->setGeometry(twipsRect(1500, 1170, 1500, 360));
    addDialogLabel(this, QStringLiteral("lbl_保険者名"), QStringLiteral("保険者名"), 240, 1680, 1200, 315);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("保険者名"));
    m_name->setGeometry(twipsRect(1500, 1650, 6000, 360));
}

} // namespace kb::sheet
