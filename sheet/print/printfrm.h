#pragma once

#include "printdata/printdatacontext.h"
#include "sheet/pages/sheetpage.h"
#include "sheet/print/printdocuments.h"
#include "sheet/print/printload.h"
#include "sheet/print/sheetonscreen.h"
#include "storedsheet/sheetprintoptions.h"

#include <QHash>

#include <array>
#include <functional>

class QAbstractButton;
class QCloseEvent;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace kb::sheet {

// What the print window reads from the rest of the sheet program.
struct PrintHost
{
    std::function<SheetWindows()> windows;        // the main window and the three pages (created if need be)
    std::function<PrintDataContext()> context;    // the program's values, connections and fee settings
    Database *month = nullptr;
    Database *work = nullptr;
    SheetPrintOptions *options = nullptr;         // the sheet's receipt values
    // Leaving: -1 the main window, 0 the calendar, 1 the illness page, 2 the
    // card page; the print window is unloaded afterwards.
    std::function<void(int target)> leave;
    std::function<void()> hide;                   // Alt+F4: the main window shown, this one hidden
};

// The print window "印刷" of the sheet on screen: the documents this sheet can
// have this month, the receipt fields and the print options. It loads when it
// is first shown; shown again after Alt+F4 it works out again what depends on
// the other windows and keeps the user's fields and ticks.
class PrintFrm : public SheetPage
{
    Q_OBJECT
public:
    explicit PrintFrm(const QString &monthCaption);

    void setHost(const PrintHost &host) { m_host = host; }
    QWidget *firstField() const override;
    const PrintHost &host() const { return m_host; }
    bool loaded() const { return m_loaded; }

    template<typename T> T *control(const QString &name) const { return findChild<T *>(name); }
    const PrintLoadState &state() const { return m_state; }

    // The document commands.
    void Cmd_施術録表面_Click();
    void Cmd_施術録裏面_Click();
    void Cmd_レセプト_Click();
    void Cmd_まる福_Click();
    void Cmd_施術報告書_Click();
    void Cmd_一部負担金明細書_Click();
    void Cmd_領収書発行_Click();
    void Cmd_領収書金額なし_Click();
    void Cmd_同意書_Click();
    void Cmd_往療内訳表_Click();
    void Cmd_状態記入書_Click();
    void Cmd_全印刷_Click();

    // The receipt fields as the sheet keeps them.
    SheetPrintOptions receiptOptions() const;
    // The receipt fields into the sheet's receipt values.
    void copyReceiptFields();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void build();
    void load();
    void deriveState();
    // From windows already read (the load reads them once).
    void deriveState(const SheetWindows &w, const SheetSnapshot &sheet, const SheetValue &value);
    void fillReceiptFields();
    void receiptDefault(const SheetTechnique &technique);
    void styleClicked(int i);
    void paintStyle(int i);
    void leave(int target);
    void hideToMain();
    // Prints the document, saying `lead` on the status line first.
    bool print(SheetDocument document, const QString &lead = QString());
    void setStatus(const QString &text);

    PrintHost m_host;
    bool m_loaded = false;
    PrintLoadState m_state;
    QString m_currentMonth;
    int m_applicantPrint = 0;     // [申請者名] PRINT
    int m_welfareClinicPrint = 0; // [まる福施術所名] PRINT
    bool m_stylesRead = false;

    QLineEdit *m_id = nullptr;
    QLabel *m_kindCaption = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_kind = nullptr;
    QLabel *m_reimbursement = nullptr;
    QLineEdit *m_illness = nullptr;
    QHash<QString, QPushButton *> m_buttons;
    QCheckBox *m_applicant = nullptr;
    QCheckBox *m_clinicName = nullptr;
    QCheckBox *m_doctor = nullptr;
    std::array<QPushButton *, 4> m_style{};
    QComboBox *m_era = nullptr;
    QLineEdit *m_year = nullptr;
    QLineEdit *m_monthNo = nullptr;
    QLineEdit *m_day = nullptr;
    QLineEdit *m_material = nullptr;
    QLineEdit *m_otherName = nullptr;
    QLineEdit *m_other = nullptr;
    QPlainTextEdit *m_remark = nullptr;
    QVariant m_receiptForm = 0; // 領収書（形式）: 0 normal receipt, 1 home-visit fees in detail, as stored
    QRadioButton *m_wholeMonth = nullptr;
    QRadioButton *m_oneDay = nullptr;
    QLineEdit *m_statementDay = nullptr;
    std::pair<int, int> m_statementChoice{0, 0}; // mode and day of the statement being printed
    bool m_lastPrinted = false; // the last document reached its preview
    QCheckBox *m_consentPatient = nullptr;
    QCheckBox *m_consentClinic = nullptr;
    QStatusBar *m_status = nullptr;
};

} // namespace kb::sheet
