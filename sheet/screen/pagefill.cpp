/*
 * Moves values between the main window, the month database and the illness and card pages. The
 * prepare functions copy the main window's present values onto a page, while the load functions
 * read the patient's row, store it in the window's loaded sheet and show that copy on the page.
 * The card and body chart stages share one card record, so the card stage has to run before the
 * body chart stage.
 */
#include "sheet/screen/pagefill.h"

#include "sheet/pages/insurancefrm.h"
#include "sheet/pages/pagereads.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/screen/meinfrm.h"
#include "sheet/screen/pageowner.h"
#include "storedsheet/save/sheetsnapshot.h"
#include "storedsheet/storedsheet.h"

#include <QComboBox>
#include <QLineEdit>

namespace kb::sheet {

void prepareSickPage(MeinFrm &window)
{
    const MainValues m = window.mainValues();
    window.pages().sick()->setHeader(m.患者ID, m.患者名, window.insuranceKindName(), m.Opt_鍼灸);
}

QString joinedIllnessNames(MeinFrm &window)
{
    SickFrm *sick = window.pages().sick();
    QString names = sick->傷病名()->currentText();
    for (const QString &part : {sick->傷病名その他()->text().trimmed(), sick->傷病名付記()->text().trimmed()}) {
        if (part.isEmpty())
            continue;
        // The mark goes in only after text that is already there: "A", blank and "B" give "A、B",
        // and an empty first box followed by "B" gives just "B".
        if (!names.isEmpty())
            names += QStringLiteral("、");
        names += part;
    }
    return names;
}

void prepareInsurancePage(MeinFrm &window)
{
    InsuranceFrm *page = window.pages().insurance();
    const MainValues m = window.mainValues();
    page->setHeader(m.患者ID, m.患者名, window.insuranceKindName(), m.Opt_鍼灸);
    page->setRegionCounts(m.Opt_マッサージ, m.マッサージ部位数, m.マッサージ部位数2);
    if (m.続柄 == QStringLiteral("本人"))
        page->takeInsuredFromPatient(m.患者名, m.カナ, m.Opt_女性, window.birthEraIndex(), m.年, m.月, m.日);
    // Joining reads the boxes of the illness page, so preparing the card page also creates the
    // illness page when it is not loaded yet.
    page->setIllnessNames(joinedIllnessNames(window));
    page->enableSecondChart(!m.マッサージ部位数2.isEmpty());
}

void loadCardStage(MeinFrm &window, const QString &patientId)
{
    const std::optional<StoredRow> row = readRow(window.monthDb(), QStringLiteral("E_受療者票（保険証）"),
                                                 QStringLiteral("患者ID"), patientId);
    if (!row)
        return;
    // The body chart is the next stage's.
    SheetCard &card = window.loadedSheet().card;
    // Replaces the whole record, both body charts included; run after loadBodyChartStage, this
    // would drop the charts that stage had stored.
    card = storedCard(*row);
    window.keepUnlisted(unlistedCodes(QStringLiteral("E_受療者票（保険証）"),
                                      [&row](const QString &column) { return row->value(column); }));
    // Only a late-elderly sheet's stored number goes onto the main window too.
    if (window.insuranceKindName() == QStringLiteral("後期高齢者"))
        window.setInsurerNumber(card.保険者番号.shown);
    window.pages().insurance()->showCard(card);
}

void loadBodyChartStage(MeinFrm &window, const QString &patientId)
{
    if (const std::optional<StoredRow> row = readRow(window.monthDb(), QStringLiteral("E_受療者票（人体図）"),
                                                     QStringLiteral("患者ID"), patientId)) {
        const StoredChart chart = storedChart(*row);
        window.keepUnlisted(unlistedCodes(QStringLiteral("E_受療者票（人体図）"),
                                          [&row](const QString &column) { return row->value(column); }));
        SheetCard &card = window.loadedSheet().card;
        // Only the two chart fields are written, so what loadCardStage put into the rest of the
        // card stays.
        card.人体図 = chart.人体図;
        card.人体図2 = chart.人体図2;
        window.pages().insurance()->showChart(card.人体図, card.人体図2);
    }
}

void loadIllnessStage(MeinFrm &window, const QString &patientId)
{
    if (const std::optional<StoredRow> row = readRow(window.monthDb(), QStringLiteral("E_受療者票（傷病等）"),
                                                     QStringLiteral("患者ID"), patientId)) {
        SheetIllness &illness = window.loadedSheet().illness;
        // The page is filled from the window's own copy, so the loaded sheet and the page start
        // out with the same values.
        illness = storedIllness(*row);
        window.pages().sick()->showIllness(illness);
        window.keepUnlisted(unlistedCodes(QStringLiteral("E_受療者票（傷病等）"),
                                          [&row](const QString &column) { return row->value(column); }));
    }
}

} // namespace kb::sheet
