#pragma once

#include <QDate>
#include <QString>

namespace kb {

struct PrintDataContext;

// The back page of the treatment record: for the patient, or for every batch
// patient when patientId is empty, runs the month fee calculation (its day
// lines and places go to R_施術録（裏面）M and O) and writes the header row of
// R_施術録（裏面）H, then the blank lines that fill the patient's page to 20
// or 41 lines (行 101+count..120 or 201.., 往療番号 999). The three tables hold
// the rows of this call only. On failure nothing is kept and DbError is thrown.
void BuildRecordBackData(PrintDataContext &ctx, const QString &patientId);

// 「令和  6年 5月 1日」: the month's era name and era year, its month and the
// day, the numbers below 10 with a leading blank.
QString periodText(const QDate &month, int day);

// The 行 numbers of the blank lines after `count` day lines.
QList<int> blankLineNumbers(int count);

} // namespace kb
