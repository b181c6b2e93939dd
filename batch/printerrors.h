#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace kb {
class Database;
struct PatientSelection;
} // namespace kb

namespace kb::batch {

// Runs one print's work. A database or fee-calculation error shows one
// message, lead + "【エラー内容】" + the engine's text, titled "エラー", and
// gives false; the window goes on.
bool runCatchingPrintErrors(const QString &lead, QWidget *parent, const std::function<void()> &work);

// The lead of a one-document print's failure.
QString printFailureLead();

// Whether a print of the selected patients' documents may be built: false,
// with the one message shown, when a patient's stored sheet holds a value no
// document can print as stored (storedSheetRefusal, naming the patient), or
// when the month cannot be read (printFailureLead).
bool storedSheetsPrintable(Database &month, const PatientSelection &patients, QWidget *parent);

} // namespace kb::batch
