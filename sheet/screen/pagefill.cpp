#include "sheet/screen/pagefill.h"

#include "sheet/pages/pagereads.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/screen/meinfrm.h"
#include "sheet/screen/pageowner.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace kb::sheet {

namespace {

struct Header
{
    QString id;
    QString name;
    QString kind;
    bool acupuncture = false;
};

Header headerOf(MeinFrm &window)
{
    return {window.control<QLineEdit>(QStringLiteral("患者ID"))->text(),
            window.control<QLineEdit>(QStringLiteral("患者名"))->text(),
            window.control<QComboBox>(QStringLiteral("保険種別"))->currentText(),
            window.control<QRadioButton>(QStringLiteral("Opt_鍼灸"))->isChecked()};
}

} // namespace

void prepareSickPage(MeinFrm &window)
{
    const Header h = headerOf(window);
    window.pages().sick()->setHeader(h.id, h.name, h.kind, h.acupuncture);
}

void loadIllnessStage(MeinFrm &window, const QString &patientId)
{
    SickFrm *page = window.pages().sick();
    if (const std::optional<StoredRow> row = readRow(window.monthDb(), QStringLiteral("E_受療者票（傷病等）"),
                                                     QStringLiteral("患者ID"), patientId))
        page->fillFromStored(*row);
}

} // namespace kb::sheet
