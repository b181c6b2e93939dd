#pragma once

#include "sheet/pages/pagereads.h"
#include "sheet/pages/sheetpage.h"

#include <QColor>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace kb {
class Database;
}

namespace kb::sheet {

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
    // (work), and the main window whose 老保FLG and 保険者番号 it reads. Fills
    // the lists and selects the first item of the two card eras. Throws DbError.
    void attach(Database &month, Database *work, QWidget *mainWindow);

    QLineEdit *保険者番号() const { return m_number; }
    QPlainTextEdit *保険者名() const { return m_name; }
    template<typename T> T *control(const QString &name) const { return findChild<T *>(name); }

    void fillCard(const StoredRow &row);
    void fillChart(const StoredRow &row);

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
    QWidget *mainControl(const QString &name) const;
    void showEngineText(const DbError &error);

    Database *m_month = nullptr;
    Database *m_work = nullptr;
    QWidget *m_main = nullptr;
    QLineEdit *m_number = nullptr;
    QPlainTextEdit *m_name = nullptr;
};

} // namespace kb::sheet
