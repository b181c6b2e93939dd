#include "sheet/pages/techniquefrm.h"

#include "common/formparts.h"

#include <QComboBox>
#include <QLineEdit>

namespace kb::sheet {

TechniqueFrm::TechniqueFrm(const QString &monthCaption)
    : SheetPage(QStringLiteral("Technique_Frm"), QStringLiteral("施術"), monthCaption)
{
    addDialogLabel(this, QStringLiteral("lbl_転帰"), QStringLiteral("転帰"), 9600, 8520, 600, 315);
    m_outcome = new QComboBox(this);
    m_outcome->setObjectName(QStringLiteral("転帰"));
    m_outcome->addItems({QStringLiteral("継続"), QStringLiteral("治癒"), QStringLiteral("中止"), QStringLiteral("転医")});
    m_outcome->setCurrentIndex(-1);
    m_outcome->setGeometry(twipsRect(10260, 8490, 1200, 360));
    addDialogLabel(this, QStringLiteral("lbl_提出回数"), QStringLiteral("提出回数"), 11700, 8520, 900, 315);
    m_submissions = new QLineEdit(this);
    m_submissions->setObjectName(QStringLiteral("提出回数"));
    m_submissions->setMaxLength(2);
    m_submissions->setAlignment(Qt::AlignRight);
    m_submissions->setGeometry(twipsRect(12660, 8490, 600, 360));
}

} // namespace kb::sheet
