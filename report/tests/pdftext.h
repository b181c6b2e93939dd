#pragma once

#include <QString>

namespace kb::test {

// The text of a PDF file as pdftotext extracts it, NFKC-normalised (the IPA
// fonts map some ideographs to radicals, which the normalisation folds back)
// and with every run of blanks squeezed to one blank.
QString pdfText(const QString &path);
// The text with all blanks removed, for checks that must not depend on layout.
QString pdfTextCompact(const QString &path);
// The number of pages pdfinfo reports; -1 when the file cannot be read.
int pdfPageCount(const QString &path);

} // namespace kb::test
