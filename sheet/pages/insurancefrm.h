#pragma once

#include "sheet/pages/pagecontrols.h"
#include "sheet/pages/pagereads.h"
#include "sheet/pages/sheetpage.h"
#include "storedsheet/save/sheetsnapshot.h"
#include "storedsheet/sheetvalue.h"

#include <QColor>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QPlainTextEdit;

namespace kb {
class Database;
}

namespace kb::sheet {

class SheetMainWindow;

// One oval of the body chart: painted by PaintBodyPart, read by the tests
// through its properties.
class BodyShape : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor borderColour READ borderColour)
    Q_PROPERTY(QColor fillColour READ fillColour)
    Q_PROPERTY(bool crossHatched READ crossHatched)
public:
    explicit BodyShape(QWidget *parent);
    QColor borderColour() const { return m_border; }
    QColor fillColour() const { return m_fill; }
    bool crossHatched() const { return m_hatched; }
    void setLook(const QColor &border, const QColor &fill, bool hatched);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_border;
    QColor m_fill;
    bool m_hatched = false;
};

// The insurance-card and body-chart page "保険証・人体図": the card, the insured
// person, the insurer, the patient's own address and the 14 parts of the body
// chart with their two sets of boxes.
class InsuranceFrm : public SheetPage
{
    Q_OBJECT
public:
    explicit InsuranceFrm(const QString &monthCaption);

    // The databases of its lists and look-ups (month) and of the postal table
    // (work), and the main window whose insurance kind and insurer number it
    // reads. Fills the lists and selects the first item of the two card eras.
    // Throws DbError.
    void attach(Database &month, Database *work, SheetMainWindow *mainWindow);

    QLineEdit *保険者番号() const { return m_number; }
    QPlainTextEdit *保険者名() const { return m_name; }
    template<typename T> T *control(const QString &name) const { return findChild<T *>(name); } // for the tests

    // The page's fields as they stand.
    InsuranceValues values() const;

    // What the preparation copies from the main window: the header, the
    // massage region counts (shown on a massage sheet only), the patient as
    // the insured person and the joined illness names.
    void setHeader(const QString &patientId, const QString &patientName, const QString &insuranceKind,
                   bool acupuncture);
    void setRegionCounts(bool massage, const QString &count, const QString &count2);
    // Fills the insured person from the patient while 被保険者名 is empty.
    void takeInsuredFromPatient(const QString &name, const QString &kana, bool female, int eraIndex,
                                const QString &year, const QString &month, const QString &day);
    void setIllnessNames(const QString &names);
    // The second body chart takes ticks only with a second region count;
    // without one its boxes are unticked.
    void enableSecondChart(bool enabled);
    // Unticks the second body chart.
    void untickSecondChart();

    // Show a loaded sheet's card and the two sets of its body chart. The
    // insurer number goes onto the page alone: the main window's copy is the
    // load's to set.
    void showCard(const SheetCard &card);
    void showChart(const std::array<bool, BodyRegionCount> &first, const std::array<bool, BodyRegionCount> &second);

    // Rules a user runs with keys, public for the tests.
    void insurerEnter();
    void insurerSearch();
    void postalEnter(bool patient);
    void postalSearch(bool patient);
    void clearPatientAddress();
    static void PaintBodyPart(QCheckBox *first, QCheckBox *second, BodyShape *shape);

    QWidget *firstField() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void buildChart();
    void insurerLookup();
    void postalLookup(bool patient);
    bool lateElderly() const;
    void showEngineText(const DbError &error);

    using DateBoxes = EraDateBoxes;
    // A postal code with the address it fills: the card's or the patient's own.
    struct AddressBoxes
    {
        QLineEdit *zip = nullptr;
        QPlainTextEdit *address = nullptr;
        QPlainTextEdit *kana = nullptr;
    };
    const AddressBoxes &addressBoxes(bool patient) const { return patient ? m_patientAddress : m_cardAddress; }

    Database *m_month = nullptr;
    Database *m_work = nullptr;
    SheetMainWindow *m_main = nullptr;
    QLineEdit *m_number = nullptr;
    QPlainTextEdit *m_name = nullptr;

    PageHeader m_header;
    QLineEdit *m_headerIllness = nullptr;
    QLineEdit *m_headerCount = nullptr;  // マッサージ部位数
    QLineEdit *m_headerCount2 = nullptr; // マッサージ部位数2
    QComboBox *m_symbol = nullptr;         // 被保険者証記号
    QLineEdit *m_cardNumber = nullptr;
    QLineEdit *m_insured = nullptr;
    QLineEdit *m_insuredKana = nullptr;
    QRadioButton *m_male = nullptr;
    QRadioButton *m_female = nullptr;
    DateBoxes m_birth;
    AddressBoxes m_cardAddress;
    QLineEdit *m_phone = nullptr;
    DateBoxes m_qualified; // 資格取得
    DateBoxes m_expires;   // 有効期限
    QPlainTextEdit *m_employer = nullptr;
    QPlainTextEdit *m_employerAddress = nullptr;
    QPlainTextEdit *m_insurerAddress = nullptr;
    AddressBoxes m_patientAddress;
    QLineEdit *m_patientPhone = nullptr;
    std::array<QCheckBox *, BodyRegionCount> m_chart{};  // first set, in bodyRegionNames() order
    std::array<QCheckBox *, BodyRegionCount> m_chart2{}; // second set
};

} // namespace kb::sheet
