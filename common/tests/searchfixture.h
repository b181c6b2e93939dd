#pragma once

// A month database for the search dialogs: 25 sheets of institution 1, three
// of institution 2, 12 doctors and small masters. Readings run against the
// patient IDs (sheet k of institution 1 reads ｶﾅ(26 − k)), so kana order and
// ID order differ; readings are ASCII-numbered so their order does not depend
// on a kana collation.

#include "common/pickedkey.h"
#include "common/tests/listdriver.h"
#include "platform/database.h"
#include "platform/messageservice.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace kb::test {

// The 25 patient IDs of institution 1, in ID order.
inline QStringList searchFixtureIds()
{
    QStringList ids;
    for (int k = 1; k <= 23; ++k)
        ids.append(QStringLiteral("%1").arg(k, 4, 10, QLatin1Char('0')));
    ids.append(QStringLiteral("0030"));
    ids.append(QStringLiteral("1203"));
    return ids;
}

inline void addSearchSheet(Database &db, const QString &id, const QString &name, const QString &reading, int kind,
                           int insuranceKind, int institution, const QString &address)
{
    db.exec(QStringLiteral("INSERT INTO [E_受療者票] (患者ID,患者名,ﾌﾘｶﾞﾅ,施術種別,保険種別ｺｰﾄﾞ,機関ID) VALUES (?,?,?,?,?,?)"),
            id, name, reading, kind, insuranceKind, institution);
    db.exec(QStringLiteral("INSERT INTO [E_受療者票（保険証）] (患者ID,住所) VALUES (?,?)"), id, address);
}

inline void fillSearchFixture(Database &db)
{
    WriteTransaction rows(db);
    for (const char *table : {"E_受療者票", "E_受療者票（保険証）", "M_主治者", "M_福祉番号", "M_保険者番号",
                              "M_保険者番号（後期高齢者）"})
        db.exec(QStringLiteral("DELETE FROM ") + quoteIdentifier(QString::fromUtf8(table)));
    const QStringList ids = searchFixtureIds();
    for (int k = 1; k <= ids.size(); ++k) {
        QString name = QStringLiteral("患者%1").arg(k, 2, 10, QLatin1Char('0'));
        QString address = QStringLiteral("岬野市本町%1").arg(k);
        if (k == 24) { // 0030: the characters a paste may bring
            name = QStringLiteral("大原'花子");
            address = QStringLiteral("岬野市[本館]50%_号");
        }
        addSearchSheet(db, ids.at(k - 1), name, QStringLiteral("ｶﾅ%1").arg(26 - k, 2, 10, QLatin1Char('0')),
                       k % 2 == 0 ? 0 : 1, k % 3 == 0 ? 8 : 2, 1, address);
    }
    const QStringList other = {QStringLiteral("0112"), QStringLiteral("0120"), QStringLiteral("0121")};
    for (int k = 0; k < other.size(); ++k)
        addSearchSheet(db, other.at(k), QStringLiteral("他院%1").arg(k), QStringLiteral("ｶﾅ%1").arg(k), 0, 2, 2,
                       QStringLiteral("岬野市本町1"));

    // Doctors 001–009, 010, 011 and 100; readings in ID order.
    QStringList doctors;
    for (int k = 1; k <= 9; ++k)
        doctors.append(QStringLiteral("00%1").arg(k));
    doctors << QStringLiteral("010") << QStringLiteral("011") << QStringLiteral("100");
    for (int k = 0; k < doctors.size(); ++k)
        db.exec(QStringLiteral("INSERT INTO [M_主治者] VALUES (?,?,?,?,?,?)"), doctors.at(k),
                QStringLiteral("医師%1").arg(k, 2, 10, QLatin1Char('0')), QStringLiteral("ｲｼ%1").arg(k, 2, 10, QLatin1Char('0')),
                k % 2 ? QStringLiteral("岬野病院") : QStringLiteral("汐見医院"), QStringLiteral("岬野市"),
                QStringLiteral("0000-00-%1").arg(k, 4, 10, QLatin1Char('0')));

    const char *welfare[][2] = {{"39001", "岬野市"}, {"39002", "汐見市"}, {"3901", "浜崎町"}, {"390", "岬野県"}};
    for (const auto &w : welfare)
        db.exec(QStringLiteral("INSERT INTO [M_福祉番号] VALUES (?,?)"), w[0], w[1]);
    const char *insurers[][2] = {{"100", "百番組合"}, {"99", "九十九組合"}, {"390013", "岬野市"}, {"06390001", "岬野組合"}};
    for (const auto &i : insurers)
        db.exec(QStringLiteral("INSERT INTO [M_保険者番号] VALUES (?,?,'')"), i[0], i[1]);
    const char *elderly[][2] = {{"39393939", "岬野県後期高齢者医療広域連合"}, {"39390000", "汐見連合"}};
    for (const auto &e : elderly)
        db.exec(QStringLiteral("INSERT INTO [M_保険者番号（後期高齢者）] VALUES (?,?)"), e[0], e[1]);
    rows.commit();
}

// A test over the fixture's month database, with scripted messages and an
// empty PickedKey.
class SearchDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        searchTestApp();
        MessageService::reset();
        MessageService::setScripted(true);
        PickedKey().clear();
        ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
        db = install.openMonth();
        fillSearchFixture(db);
    }

    TestInstall install;
    Database db;
};

} // namespace kb::test
