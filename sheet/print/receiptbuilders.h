#pragma once

#include "printdata/documentdata.h"
#include "sheet/print/screenbuilders.h"

#include <QString>
#include <QVariantList>

namespace kb {
class PrintBuild;
}

// The receipt and the consent form of the sheet on screen: the screen twins of
// the stored-sheet receipt and consent builders. Each works inside the
// caller's PrintBuild and throws DbError or FeeCalcError on failure.
namespace kb::sheet {

// The receipt fields of the print window, saved or not: the era list's text
// ("" without a choice) and the values as the sheet keeps them.
struct ReceiptFields
{
    QString 年号;
    SheetReceipt values;
};

// The nine values of the R_レセプト（領収書） row: the date parts and texts
// without surrounding blanks (empty boxes give empty texts), the two amounts.
QVariantList receiptRow(const QString &patientId, const ReceiptFields &fields);

// The receipt with amounts: the patient's fee calculation, claim row and claim
// sub-tables, then the receipt table emptied and its one row written.
void BuildReceipt(PrintBuild &build, const SheetOnScreen &sheet, const PrintWindowValues &window,
                  const ReceiptFields &fields);

// The receipt without amounts: the patient's fee calculation and claim row
// (so that the kind, co-payment and era names are this patient's), the
// claim row's days, dates and amounts blanked, the sub-tables emptied with a
// placeholder row in （施術内容） and in （往療） (the clinic's base distance),
// and a receipt row of the patient ID and the era name only.
void BuildReceiptWithoutAmounts(PrintBuild &build, const SheetOnScreen &sheet, const PrintWindowValues &window,
                                const QString &eraName);

// The consent form's patient values from the screens: the name without
// trailing blanks, the birth-date parts as numbers (an empty box gives 0), the
// insured person's postal code and address as shown, the kind 0 only while the
// massage option is set.
ConsentPatient consentPatientFromScreen(const SheetOnScreen &sheet);

// The consent form: R_同意書 emptied and its one row written, with the patient
// block and the clinic block (the context's institution) as asked.
void BuildConsent(PrintBuild &build, const SheetOnScreen &sheet, bool patientBlock, bool clinicBlock);

} // namespace kb::sheet
