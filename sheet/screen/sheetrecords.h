#pragma once

#include "platform/database.h"
#include "sheet/screen/visittable.h"
#include "storedsheet/sheetprintoptions.h"
#include "storedsheet/storedsheet.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Reads and deletes of one stored patient sheet, without widgets. Every value
// is bound; a Null number reads 0 and a Null text "". Database failures throw
// DbError unless stated.
namespace kb::sheet {

// The main row of a patient, nullopt when there is none.
std::optional<MainRow> readMainRow(Database &month, const QString &patientId);

// The patient's E_往療 rows in 行 order.
QList<VisitRow> readVisitPlaces(Database &month, const QString &patientId);

// The name of a late-elderly insurer by its number, and the lowest number of
// an insurer by its name (M_保険者番号（後期高齢者）); nullopt when none.
std::optional<QString> lateElderlyInsurerName(Database &month, const QString &number);
std::optional<QString> lateElderlyInsurerNumber(Database &month, const QString &name);

// The municipality of a welfare number (M_福祉番号); nullopt when none.
std::optional<QString> welfareMunicipality(Database &month, const QString &number);

// A patient of the home-visit patient list (Q_往療（患者検索）) by its ID, as
// a home-visit row takes it; nullopt when there is none.
struct VisitPatient
{
    QString name;    // 患者名
    QString address; // 住所名
};
std::optional<VisitPatient> readVisitPatient(Database &month, const QString &patientId);

// The ID of the next new sheet: 1 + the greatest 患者ID of exactly four digits
// over every institution ("0001" when there is none). nullopt when that would
// pass 9999.
std::optional<QString> nextPatientId(Database &month);

// The message a new or copied sheet gets when no four-digit ID is left.
QString patientIdExhaustedText();

// The progress texts of the delete, in its order.
const QStringList &deleteStatusTexts();

// Deletes the patient's rows of the seven sheet tables in one transaction,
// announcing each step through status and keeping transactionOpen set while the
// transaction is open. Returns nullopt on success; on any failure, a failed
// commit included, everything is rolled back and the engine's text comes back
// (the status keeps the failing step's text). When the stored rows are no
// longer those of `loadedDigest` (see storedSheetDigest; not checked when
// empty), another program has saved the sheet since it was shown: nothing is
// deleted, *changedElsewhere is set and changedElsewhereDeleteText() comes back.
std::optional<QString> deleteSheet(Database &month, const QString &patientId,
                                   const std::function<void(const QString &)> &status, bool &transactionOpen,
                                   const QByteArray &loadedDigest = {}, bool *changedElsewhere = nullptr);

} // namespace kb::sheet
