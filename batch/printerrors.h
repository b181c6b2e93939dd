#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace kb::batch {

// Runs one print's work. A database or fee-calculation error shows one
// message, lead + "【エラー内容】" + the engine's text, titled "エラー", and
// gives false; the window goes on.
bool runCatchingPrintErrors(const QString &lead, QWidget *parent, const std::function<void()> &work);

// The lead of a one-document print's failure.
QString printFailureLead();

} // namespace kb::batch
