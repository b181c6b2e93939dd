#pragma once

#include "batch/batchvalues.h"
#include "batch/sheetcounts.h"
#include "common/patientpager.h"
#include "platform/database.h"
#include "platform/windowregistry.h"
#include "printdata/documentrequest.h"
#include "report/printreport.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QStatusBar;

namespace kb::batch {

// The window "出力（一括・単票）" of the batch-printing program: the document
// groups with their sheet counts, the batch flags of all patients, and the
// patient shown for individual printing, chosen by ID, by the search or by
// paging in フリガナ order. The window reads and shows; the queries and rules
// are in batchvalues, sheetcounts and patientpager.
class MEIN_Frm : public QWidget
{
    Q_OBJECT

public:
    static const QString Caption; // "出力（一括・単票）"
    static const QString RunningText; // the box that refuses a second copy

    explicit MEIN_Frm(QWidget *parent = nullptr);
    ~MEIN_Frm() override;

    // The start-up. Returns false when the program ends: a failure (after its
    // box, through fatalExit()) or the refusal of a second instance (the
    // window is closed).
    bool start();

    // The recount of the document groups; a database error reaches the caller.
    void 連続印刷_印刷物確認();
    // The total of the ticked groups into 白色.
    void 枚数確認();
    // Shows the patient at pager position p (1 = the first in フリガナ order).
    void showPatientAt(int position);

    // The values start-up loaded; the printing code reads them.
    BatchValues &values() { return m_values; }
    const SheetCounts &counts() const { return m_counts; }
    bool hasEnded() const { return m_ended; }

    // The patient search of F1 and 検索; returns the picked 患者ID or "".
    // By default the patient search dialog of the current institution.
    void setPatientSearch(std::function<QString()> search) { m_search = std::move(search); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    QWidget *buildGroupFrame();
    QWidget *buildIndividualFrame();
    QWidget *buildBottomFrames();
    QPushButton *addButton(QWidget *parent, const QString &name, const QString &caption);
    void showProgress(const QString &text);
    void failStartup(const QString &text);
    bool loadStartupValues();
    void applyMonthRules();
    void startPager();

    void lookUp(bool search);
    void clearDisplay();
    void showPatient(const PatientDisplay &d);
    void showReadError(const DbError &e);
    void setBatchFlagsClicked(QPushButton *button, bool checked, bool on);
    void checkAll(bool on);
    void runBatch(ReportOutput output);
    void printDocument(PatientDocument document);
    void printAll();
    void printReceipts(bool print);

    QCheckBox *groupBox(DocumentGroup g) const;
    QLabel *countLabel(DocumentGroup g) const;

    Database m_month;
    Database m_work;
    WindowRegistry m_registry;
    BatchValues m_values;
    SheetCounts m_counts;
    std::function<QString()> m_search;
    bool m_ended = false;

    QStatusBar *m_status = nullptr;
    QGroupBox *m_groupFrame = nullptr;
    QLineEdit *m_id = nullptr;
    QScrollBar *m_pager = nullptr;
    QLabel *m_total = nullptr;
    QHash<QString, QCheckBox *> m_groupBoxes;
    QHash<QString, QLabel *> m_countLabels;
    QHash<QString, QLabel *> m_labels;
    QString m_patientName; // of the patient shown, for the documents' file names
    QHash<QString, QPushButton *> m_buttons;
};

} // namespace kb::batch
