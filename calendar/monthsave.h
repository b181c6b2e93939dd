#pragma once

#include "calendar/calendarwindow.h"
#include "platform/database.h"
#include "storedsheet/save/dayrows.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace kb::calendar {

// What the month's save reads from the window.
struct MonthSaveInput
{
    QString patientId;
    QList<sheet::DayCell> cells;   // days 0..wIndex
    int wIndex = 0;
    HeaderFields header;
    LoadedSheet sheet;             // as the load read it: kind, report, first visit, consent period
    QDate currentMonth;
    std::array<QString, 9> practitionerNames;
    QByteArray loadedDigest;       // sheet::storedSheetDigest() taken when the sheet was loaded
};

// Where a failed check puts the focus.
enum class SaveFocus { None, 提出回数, FirstMark, 年, Chk_返戻, 施術A, 施術者番号, DayBox };

struct SaveCheckResult
{
    bool passed = false;
    SaveFocus focus = SaveFocus::None;
    int dayIndex = -1;  // for 施術A, 施術者番号 and DayBox
    QString dayBox;     // for DayBox: the day's box by its name (施術C_2)
    QDate tallyMonth;   // first day of the tally month when passed
    int count = 0;      // the submission count when passed
};

// The submission count: 1-3 digits with a value 1-999; nullopt otherwise.
std::optional<int> submissionCount(const QString &text);

// Runs the save's checks in their order; messages and questions go through the
// message service. The first failure (or a question answered No) stops them.
SaveCheckResult runSaveChecks(const MonthSaveInput &in);

// The receipt date of the save: era year, month and last treated day as
// decimal texts; "0", "0", "0" when no day is treated.
struct ReceiptDate
{
    QString year = QStringLiteral("0");
    QString month = QStringLiteral("0");
    QString day = QStringLiteral("0");
};
ReceiptDate receiptDateOf(const MonthSaveInput &in);

// The values the save writes into the main row besides the checked ones.
struct MonthSaveTarget
{
    int institutionId = 0;
    int eraCode = 0;
};

// Rewrites the two calendar rows and the month fields of the main row in one
// transaction. Returns the engine's error text on failure (everything rolled
// back); empty on success. A main row that no longer exists is a failure too.
// When the patient's stored rows are no longer those of in.loadedDigest (not
// checked when empty), another program has saved the sheet since the load:
// nothing is written, *changedElsewhere is set and
// sheet::changedElsewhereText() comes back.
QString saveMonthRows(Database &month, const MonthSaveInput &in, const SaveCheckResult &checked,
                      const MonthSaveTarget &target, const std::function<void(const QString &)> &status = {},
                      bool *changedElsewhere = nullptr);

// The engine text when the main row is gone.
QString sheetGoneText();

// Status texts of the save.
QString checkingStatusText();
QString insertingStatusText();
QString updatingStatusText();

// The program-wide mark of an open save transaction.
inline bool InTransaction = false;

} // namespace kb::calendar
