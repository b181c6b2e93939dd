#pragma once

#include "printdata/claimrow.h"

#include <QString>

namespace kb {

class PrintBuild;
struct PrintDataContext;

// The claim rows of the batch program: for the patient, or for every batch
// patient when patientId is empty, runs the month fee calculation and the
// claim sub-tables and writes one R_レセプト row per patient that has a row
// in the claim view (a sheet without its card, illness row or insurance kind
// gets none, while its fee and sub-table rows stay). R_レセプト, its five
// sub-tables and R_施術録（裏面）M and O hold the rows of this call only. On
// failure nothing is kept and DbError is thrown.
void BuildClaimData(PrintDataContext &ctx, const QString &patientId);

// The part of a claim row's input that is the same for every patient of a
// build: the practice from Q_施術者 with the registration and licence numbers
// the program read at start-up, and the month, practitioners, print flags and
// fee state of the build's context, with the edition's prefecture number.
// Throws DbError.
ClaimRowInput practiceClaimInput(PrintBuild &build);

} // namespace kb
