#pragma once

#include "platform/database.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kb {

// The current institution's patients offered for individual printing, in the
// pager's order (フリガナ, then 患者ID). Read afresh at every step, since the
// sheet program may change the month meanwhile. Throws DbError.
QStringList pagerPatientIds(Database &monthDb);

// The 1-based position of a patient in the pager's order; 0 when the patient
// is not listed. The ID is bound. Throws DbError.
int pagerPosition(Database &monthDb, const QString &patientId);

// What the window shows of one patient, and which patient buttons it enables.
struct PatientDisplay
{
    QString 患者ID;
    QString 患者名;
    QString 施術別;         // "（マッサージ）" or "（鍼灸）"
    QString 保険種別;
    QString w_保険種別CD;   // the insurance-kind code as text
    QString 傷病名;         // the three illness fields joined by "、", blanks skipped
    bool 償還払い = false;   // ﾚｾ代理人 = 4
    QString まる福種別;      // the welfare kind as text ("0" = none)
    bool claimEnabled = false;          // Cmd_レセプト: the kind has a claim form
    bool welfareEnabled = false;        // Cmd_まる福
    bool visitBreakdownEnabled = false; // Cmd_往療内訳表: home visits, months up to 2024/09
    bool reportEnabled = false;         // Cmd_施術報告書
};

// The shown values of a listed patient; nullopt when the ID is not listed.
// upToSeptember2024 is the month rule of the program. Throws DbError.
std::optional<PatientDisplay> readPatientDisplay(Database &monthDb, const QString &patientId,
                                                 bool upToSeptember2024);

// The illness label: 傷病名, then each of the other two that is not empty,
// after "、" when the label already holds text.
QString illnessLabel(const QString &name, const QString &other, const QString &note);

// The typed patient ID as Enter leaves it: trimmed, and digits padded to four
// ("12" gives "0012"); any other text stays as typed, trimmed.
QString normalisedPatientId(const QString &typed);

} // namespace kb
