/*
 * Puts one centred notice on the shared page frame; its class name is none of the three page
 * names, so every page button stays enabled.
 */
#include "sheet/pages/printfrm.h"

#include "common/formparts.h"

#include <QLabel>

namespace kb::sheet {

PrintFrm::PrintFrm(const QString &monthCaption)
    : SheetPage(QStringLiteral("Print_Frm"), QStringLiteral("印刷"), monthCaption)
{
    QLabel *notice = addDialogLabel(this, QStringLiteral("lbl_案内"), notAvailableText(), 1200, 3600, 12000, 600, true);
    notice->setAlignment(Qt::AlignCenter);
}

QString PrintFrm::notAvailableText()
{
    return QStringLiteral("受療者票からの印刷は、まだできません。");
}

} // namespace kb::sheet
