#include "sheet/screen/pagefill.h"

#include "sheet/pages/insurancefrm.h"
#include "sheet/pages/pagereads.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/screen/meinfrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/save/sheetsnapshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QLabel>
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

QString joinedIllnessNames(MeinFrm &window)
{
    SickFrm *sick = window.pages().sick();
    QString names = sick->傷病名()->currentText();
    for (const QString &part : {sick->control<QLineEdit>(QStringLiteral("傷病名その他"))->text().trimmed(),
                                sick->control<QLineEdit>(QStringLiteral("傷病名付記"))->text().trimmed()}) {
        if (part.isEmpty())
            continue;
        if (!names.isEmpty())
            names += QStringLiteral("、");
        names += part;
    }
    return names;
}

void prepareInsurancePage(MeinFrm &window)
{
    InsuranceFrm *page = window.pages().insurance();
    const Header h = headerOf(window);
    page->control<QLineEdit>(QStringLiteral("患者ID"))->setText(h.id);
    page->control<QLineEdit>(QStringLiteral("患者名"))->setText(h.name);
    page->control<QLineEdit>(QStringLiteral("保険種別"))->setText(h.kind);
    page->control<QLabel>(QStringLiteral("施術別"))->setText(h.acupuncture ? QStringLiteral("（鍼灸）")
                                                                          : QStringLiteral("（ﾏｯｻｰｼﾞ）"));
    auto *count = page->control<QLineEdit>(QStringLiteral("マッサージ部位数"));
    auto *count2 = page->control<QLineEdit>(QStringLiteral("マッサージ部位数2"));
    const QString mainCount2 = window.control<QComboBox>(QStringLiteral("マッサージ部位数2"))->currentText();
    QPalette palette = count->palette();
    if (window.control<QRadioButton>(QStringLiteral("Opt_マッサージ"))->isChecked()) {
        palette.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
        count->setText(window.control<QComboBox>(QStringLiteral("マッサージ部位数"))->currentText());
        count2->setText(mainCount2);
    } else {
        palette.setColor(QPalette::Base, QColor(0xE0, 0xE0, 0xE0));
        count->clear();
        count2->clear();
    }
    count->setPalette(palette);

    auto *insured = page->control<QLineEdit>(QStringLiteral("被保険者名"));
    if (insured->text().isEmpty()
        && window.control<QComboBox>(QStringLiteral("続柄"))->currentText() == QStringLiteral("本人")) {
        insured->setText(h.name);
        page->control<QLineEdit>(QStringLiteral("被保険者カナ"))
            ->setText(window.control<QLineEdit>(QStringLiteral("カナ"))->text());
        if (window.control<QRadioButton>(QStringLiteral("Opt_女性"))->isChecked())
            page->control<QRadioButton>(QStringLiteral("Opt_女性"))->setChecked(true);
        page->control<QComboBox>(QStringLiteral("年号"))
            ->setCurrentIndex(window.control<QComboBox>(QStringLiteral("年号"))->currentIndex());
        for (const QString &part : {QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日")})
            page->control<QLineEdit>(part)->setText(window.control<QLineEdit>(part)->text());
    }
    page->control<QLineEdit>(QStringLiteral("傷病名"))->setText(joinedIllnessNames(window));

    const bool second = !mainCount2.isEmpty();
    for (const QString &name : bodyRegionNames()) {
        auto *box = page->control<QCheckBox>(QStringLiteral("Chk_") + name + QStringLiteral("2"));
        box->setEnabled(second);
        if (!second)
            box->setChecked(false);
    }
}

void loadCardStage(MeinFrm &window, const QString &patientId)
{
    InsuranceFrm *page = window.pages().insurance();
    if (const std::optional<StoredRow> row = readRow(window.monthDb(), QStringLiteral("E_受療者票（保険証）"),
                                                     QStringLiteral("患者ID"), patientId))
        page->fillCard(*row);
}

void loadBodyChartStage(MeinFrm &window, const QString &patientId)
{
    InsuranceFrm *page = window.pages().insurance();
    if (const std::optional<StoredRow> row = readRow(window.monthDb(), QStringLiteral("E_受療者票（人体図）"),
                                                     QStringLiteral("患者ID"), patientId))
        page->fillChart(*row);
}

void loadIllnessStage(MeinFrm &window, const QString &patientId)
{
    SickFrm *page = window.pages().sick();
    if (const std::optional<StoredRow> row = readRow(window.monthDb(), QStringLiteral("E_受療者票（傷病等）"),
                                                     QStringLiteral("患者ID"), patientId))
        page->fillFromStored(*row);
}

} // namespace kb::sheet
