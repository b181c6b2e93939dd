#pragma once

#include "fees/feecalc.h"
#include "platform/database.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <ostream>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace kb::test {

// A month database (October 2024, unencrypted) and a work database made from
// the schema's definitions, in a temporary folder. The month's fee tables start
// empty: the tests write their own prices with the add functions.
class FeeFixture
{
public:
    FeeFixture();

    QTemporaryDir dir; // first, so that it outlives the two databases in it
    Database month;
    Database work;

    void addMassage(int flg, int parts, int first, std::array<int, 5> visitKinds, int hot,
                    int hotElectric, int deformity);
    void addAcupuncture(int flg, int arts, int first, std::array<int, 5> visitKinds, int electro);
    void addBand(int flg, int id, double from, double to, int fee, int special);
    // The prices of the 2024-10 layout for ordinary insurance (0) and workers' compensation (1).
    void addStandardPrices();
    void clearWork();
};

// The work database's text columns of every row of a query, as stored text;
// a valid param is bound to the query's one parameter.
std::vector<QStringList> rowsText(Database &db, const QString &sql, const QVariant &param = QVariant());
QStringList firstRowText(Database &db, const QString &sql);

// A state with settings for October 2024 and the patient inputs cleared.
FeeCalcState freshState(const QString &month = QStringLiteral("2024/10/01"));

// Day d (1..31) of the state, marking the records 1..31 as filled.
DayRecord &day(FeeCalcState &s, int d);
void fillDays(FeeCalcState &s, int lastDay = 31);
// A home visit on day d from VisitPlaces[place].
void visit(FeeCalcState &s, int d, int place, int group, int practitioner = 0);

} // namespace kb::test
