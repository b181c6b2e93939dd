#pragma once

#include "batch/batchvalues.h"

#include <QString>

#include <functional>

class QWidget;

namespace kb::batch {

// The month before the processing month ("yyyy/mm/dd") as its folder name,
// yyyymm (the December of the year before for a January).
QString previousMonthFolder(const QString &processingMonth);

// How the previous month was checked for the patients not treated this month.
enum class PreviousMonthCheck {
    Checked,    // read: 未来院FLG marks the patients treated there
    NoFolder,   // no folder of that month: nobody marked, no message
    Unreadable, // the folder is there but its database could not be read: nobody marked
};

struct IssueListBuild
{
    PreviousMonthCheck previous = PreviousMonthCheck::NoFolder;
    QString error; // the engine's text when Unreadable
    int rows = 0;
};

// Builds R_一括出力一覧表: one row per sheet of Q_一括出力（施術録_表面） with
// the batch flag, treated or not (施術FLG), and 未来院FLG 1 for an untreated
// patient who had treatment days last month under the same institution: the
// previous month's E_受療者票 and E_受療者票（施術） are read, read-only, by
// 患者ID and 機関ID, whatever practitioner that month's control row names.
// Every value is bound. Throws DbError for a failure on this month's or the
// work database (the table is then as it was).
IssueListBuild buildIssueList(Database &monthDb, Database &workDb, const QString &processingMonth,
                              qint64 institutionId, const std::function<void(const QString &)> &progress = {});

// The button 発行一覧表: builds the list and previews R_一括出力一覧表.rpt. An
// unreadable previous month says so before the preview, whose marks then stay
// empty; a database error shows one message and previews nothing. Returns
// true when the preview opened.
bool printIssueList(BatchValues &values, QWidget *parent, const std::function<void(const QString &)> &progress = {});

} // namespace kb::batch
