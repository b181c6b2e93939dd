#pragma once

#include "platform/database.h"
#include "testsupport/testsupport.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace kb::test {

// One patient sheet of a fixture month, with only what the batch program reads.
struct FixtureSheet
{
    QString id;
    QString kana;
    QString name = QStringLiteral("患者");
    int kind = 0;         // 施術種別: 0 massage, 1 acupuncture
    int insurance = 2;    // 保険種別ｺｰﾄﾞ (2 国民健保)
    int welfare = 0;      // まる福種別
    int visits = 0;       // 往療種別
    int batch = 1;        // 一括出力FLG
    int institution = 1;  // 機関ID
    int report = 0;       // 施術報告書FLG
    QList<int> days;      // treated days (施術 = 1)
    QDate firstVisit;     // 初療年月日; null: none
    int firstVisitEra = 0; // 0: the era of firstVisit; another code is stored as given
    QString illness, illnessOther, illnessNote;
    // With the card, practitioner-order and body-chart rows as well, so that
    // the print-data builders write the patient's claim and record rows.
    bool printable = false;
};

// The days from..to, both included.
QList<int> dayRange(int from, int to);

// A fresh installation of the demo practice at `month` whose sheets are
// replaced by the fixture's own; institution 2 exists beside institution 1.
class BatchInstall
{
public:
    explicit BatchInstall(const QDate &month);
    bool isValid() const { return install.isValid(); }

    // Removes every sheet of the month.
    void clearSheets();
    void addSheet(const FixtureSheet &sheet);
    void addSheets(const QList<FixtureSheet> &sheets);
    // Copies the document templates (printdata's and the batch program's) into
    // the installation's Reports folder, as the run command lays it out.
    void installReports();

    TestInstall install;
    Database month;
    Database work;
};

} // namespace kb::test
