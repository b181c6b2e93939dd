#pragma once

#include "batch/batchvalues.h"
#include "printdata/documentrequest.h"
#include "report/printreport.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

namespace kb::batch {

// What a document button of the individual printing takes from the window at
// the moment of the click.
struct IndividualPrintInput
{
    QString patientId;        // the text of 患者ID as it stands
    QString patientName;      // the shown patient's name
    QString w_保険種別CD;      // the shown patient's insurance kind
    QString まる福種別;         // the shown patient's welfare kind ("0" none)
    bool consentPatient = true; // Chk_同意書患者
    bool consentClinic = true;  // Chk_同意書施術所
};

// The style values one print reads afresh: the claim's 保険制度 and the
// data-only and paper switches of M_様式設定.
struct IndividualStyle
{
    QString 保険制度;      // "" when the kind has no M_保険種別 row or its family names no switch column
    int dataOnlySwitch = 0;
    int 領収書 = 0;
};

// The report call of one patient document: template (old-style and data-only
// rules), formula fields, margins, paper, title, the PDF name of the patient
// and the month, zoom and the print-button event.
ReportRequest individualRequest(const BatchValues &values, PatientDocument document, const IndividualPrintInput &input,
                                const IndividualStyle &style);

// The button objectName of each document and the document of each button.
QString documentButton(PatientDocument document);

// One document button's click: the checks, the builders of the document for
// the patient, the style values and one preview, the builders and the
// report's read in work tables of the print's own. Every failure (a builder's
// or a read's error) shows one message; a report the engine could not open
// shows the engine's. Returns true when the preview opened.
bool printPatientDocument(BatchValues &values, PatientDocument document, const IndividualPrintInput &input,
                          QWidget *parent, const std::function<void(const QString &)> &progress = {});

// The documents of 全印刷, in the order it runs them.
const QList<PatientDocument> &allPrintOrder();

} // namespace kb::batch
