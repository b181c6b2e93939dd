#pragma once

#include "platform/database.h"
#include "storedsheet/save/sheetsnapshot.h"
#include "storedsheet/sheetvalue.h"

#include <QString>

#include <functional>

namespace kb::sheet {

// Receives the progress texts of the save; the window connects it to panel 1
// of its StatusBar. An empty text clears the panel.
using StatusSink = std::function<void(const QString &)>;

// The progress texts, in the order the save shows them.
QString clearingStatusText();        // "※※　既登録データ クリア中  ※※"
QString mainRowStatusText();         // "※※　受療者票 登録中  ※※"
QString visitPlacesStatusText();     // "※※　往療内容 登録中  ※※"
QString illnessRowStatusText();      // "※※　受療者票（傷病等） 登録中  ※※"
QString dayRowsStatusText();         // "※※　受療者票（施術） 登録中  ※※"
QString cardRowStatusText();         // "※※　受療者票（保険証） 登録中  ※※"
QString bodyChartRowStatusText();    // "※※　受療者票（人体図） 登録中  ※※"

enum class SaveFailure {
    None,           // saved and committed
    PatientIdTaken, // a never-stored sheet whose 患者ID another sheet holds by now
    ChangedElsewhere, // the stored sheet is no longer the one loaded: another program saved it since
    DatabaseError,  // the engine refused a statement or the commit
};

struct SaveOutcome
{
    int result = 0; // 0 saved, -1 not saved
    SaveFailure failure = SaveFailure::None;
    QString engineText; // the engine's text of a database error
    QByteArray storedDigest; // saved: the digest of the rows as now stored, for the next save
};

// Replaces the patient's rows of the seven sheet tables with the sheet and
// adds the late-elderly insurer, welfare number, insurer and consenting doctor
// that the masters lack, in one transaction of the month database, with
// TransactionOpen set while it is open. Every value is bound.
//
// Shows no box: the outcome says what went wrong and the window tells the user.
// On success the status sink is emptied and the result is 0. A never-stored
// sheet whose 患者ID is already in E_受療者票 changes nothing: the sink is
// emptied and the result is -1 with PatientIdTaken (the window's box is
// patientIdTakenText()). A stored sheet whose rows are no longer those
// digested when it was loaded (sheet.loadedDigest; not checked when empty) has
// been saved or deleted by another program since: nothing is written, the
// sink is emptied, and the result is -1 with ChangedElsewhere. Any database
// error, a failed commit included, rolls back all that is open, keeps the
// failing step's progress text, and gives -1 with DatabaseError and the
// engine's text (the window's box is saveErrorText()). The stored sheet and
// the masters are then exactly as before.
SaveOutcome saveSheetRows(Database &month, const SheetValue &sheet, const StatusSink &status = {});

// The seven tables that hold a sheet, E_受療者票 first, in the order a save or
// a delete clears a patient's rows.
const QStringList &sheetTables();

// The rows of the home-visit work table in 行 order, for the snapshot: those
// that carry a place name ("SELECT * FROM [W_往療] WHERE 前患家名<>'' ORDER BY
// 行"), or every row, as the checks read them. Throws DbError.
QList<VisitWorkRow> readVisitWorkRows(Database &work, bool namedOnly = true);

// Message texts of the save, as its boxes show them.
QString saveErrorText(const QString &engineText);
QString patientIdTakenText(const QString &patientId);

} // namespace kb::sheet
