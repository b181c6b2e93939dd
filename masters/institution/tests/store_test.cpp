/*
 * Exercises the store functions on their own, without the register window: the next ID, the kana
 * check, the reading of an ID, save, delete and postal lookup. Tests that need data create their
 * own InstitutionEnv and pass its databases to the functions. Results are read back with
 * env.value(), where "-" means no row and "NULL" a Null, so an empty text in an expectation is a
 * stored empty text.
 */
#include "masters/institution/institutionstore.h"
#include "masters/institution/tests/institutionenv.h"

namespace kb::test {
namespace {

using namespace kb::institution;

// Save and delete report their progress through a callback; here the text is dropped.
const Progress NoProgress = [](const QString &) {};

TEST(InstitutionStore, NewIdFollowsTheHighestAndStopsAt32767)
{
    InstitutionEnv env;
    Database db = env.db();
    EXPECT_EQ(nextInstitutionId(db), 1);
    // The highest ID counts, not the first gap: 3 and 9 give 10, though 1 and 2 are free.
    env.addInstitutions({3, 9});
    EXPECT_EQ(nextInstitutionId(db), 10);
    env.addInstitutions({32767});
    EXPECT_EQ(nextInstitutionId(db), std::nullopt);
}

TEST(InstitutionStore, HolderKanaChecks)
{
    const QString kana35 = QString(35, QChar(u'ア'));
    // The text is expected back converted even when the check fails. In the first case the outer
    // blanks go, ﾀ and its voicing mark join to ダ, and the inner blank becomes full-width.
    struct Case
    {
        const char *name;
        QString box;
        QString text;
        KanaFault fault;
    } cases[] = {
        {"half-width kana in full width", QStringLiteral(" ﾊﾏﾀﾞ ｹﾝｲﾁ "), QStringLiteral("ハマダ　ケンイチ"), KanaFault::None},
        {"35 characters pass", kana35, kana35, KanaFault::None},
        {"36 characters are too long", kana35 + u'イ', kana35 + u'イ', KanaFault::TooLong},
        {"hiragana", QStringLiteral("はまだ"), QStringLiteral("はまだ"), KanaFault::NotKatakana},
        {"kanji", QStringLiteral("ハマ田"), QStringLiteral("ハマ田"), KanaFault::NotKatakana},
        {"letters, digits and blanks", QStringLiteral("ABC 123"), QStringLiteral("ＡＢＣ　１２３"), KanaFault::None},
        {"voiced and small kana", QStringLiteral("ガッパ・ヴィ"), QStringLiteral("ガッパ・ヴィ"), KanaFault::None},
        {"empty", QString(), QString(), KanaFault::None},
    };
    for (const Case &c : cases) {
        const KanaCheck check = checkHolderKana(c.box);
        EXPECT_EQ(check.text, c.text) << c.name;
        EXPECT_EQ(check.fault, c.fault) << c.name;
    }
}

TEST(InstitutionStore, IdValueTakesTheLeadingNumber)
{
    // Text after the number is ignored, so "3x" is 3. No leading number and an empty text both
    // give 0, the same as a typed "0".
    EXPECT_EQ(idValue(QStringLiteral(" 12")), 12);
    EXPECT_EQ(idValue(QStringLiteral("3x")), 3);
    EXPECT_EQ(idValue(QStringLiteral("0")), 0);
    EXPECT_EQ(idValue(QStringLiteral("a")), 0);
    EXPECT_EQ(idValue(QString()), 0);
}

TEST(InstitutionStore, SaveReplacesTheRowWithBoundValues)
{
    InstitutionEnv env;
    Database db = env.db();
    env.addInstitutions({4});
    InstitutionRow row;
    // Pasted into the SQL, this name would close the literal and start a second statement; as a
    // bound value it comes back unchanged.
    row.insert(QStringLiteral("施術者名"), QStringLiteral("O'Brien'); DROP TABLE [M_機関]; --"));
    row.insert(QStringLiteral("支店種別"), 5);
    row.insert(QStringLiteral("保健所登録区分"), 1);
    ASSERT_EQ(saveInstitution(db, 4, row, NoProgress), std::nullopt);
    EXPECT_EQ(env.value(4, QStringLiteral("施術者名")), QStringLiteral("O'Brien'); DROP TABLE [M_機関]; --"));
    EXPECT_EQ(env.value(4, QStringLiteral("支店種別")), QStringLiteral("5"));
    // Columns missing from the row are written with defaults: 0 for this kind code, an empty text
    // for 予備1.
    EXPECT_EQ(env.value(4, QStringLiteral("預金種別")), QStringLiteral("0"));
    EXPECT_EQ(env.value(4, QStringLiteral("予備1")), QString());
    EXPECT_EQ(env.value(4, QStringLiteral("保健所登録区分")), QStringLiteral("1"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM [M_機関]"))->toInt(), 1);
}

TEST(InstitutionStore, FailedSaveRollsBackAndKeepsTheOldRow)
{
    InstitutionEnv env;
    Database db = env.db();
    env.addInstitutions({2});
    // The trigger aborts the insert, so the old row is there afterwards only if everything the
    // save did before it is undone.
    db.execScript(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON [M_機関] BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    InstitutionRow row;
    row.insert(QStringLiteral("施術者名"), QStringLiteral("新しい名前"));
    const std::optional<QString> error = saveInstitution(db, 2, row, NoProgress);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral("refused")));
    EXPECT_EQ(env.value(2, QStringLiteral("施術者名")), QStringLiteral("施術者2"));
    // A transaction left open would make the next BEGIN on this connection fail.
    EXPECT_FALSE(db.inTransaction());
}

TEST(InstitutionStore, DeleteLeavesTheSheetsThatCarryTheId)
{
    InstitutionEnv env(TestInstall::Demo);
    Database db = env.db();
    const int sheets = db.scalar(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票] WHERE 機関ID=1"))->toInt();
    // Without sheets the comparison at the end would be 0 with 0 and prove nothing.
    ASSERT_GT(sheets, 0);
    ASSERT_EQ(deleteInstitution(db, 1, NoProgress), std::nullopt);
    EXPECT_EQ(env.value(1, QStringLiteral("施術者名")), QStringLiteral("-"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票] WHERE 機関ID=1"))->toInt(), sheets);
}

TEST(InstitutionStore, PostalLookupMatchesTheCodeExactly)
{
    InstitutionEnv env;
    Database work = env.install->openWork();
    // A code that exists without an address gives an empty text, which differs from nullopt for an
    // unknown code.
    work.exec(QStringLiteral("INSERT INTO [M_郵便番号] (郵便番号, 住所) VALUES ('999-9999', NULL)"));
    EXPECT_EQ(lookupPostalAddress(work, QStringLiteral("780-0003")), QStringLiteral("岬野県岬野市県庁通"));
    EXPECT_EQ(lookupPostalAddress(work, QStringLiteral("999-9999")), QString());
    EXPECT_EQ(lookupPostalAddress(work, QStringLiteral("7800003")), std::nullopt);
    EXPECT_EQ(lookupPostalAddress(work, QStringLiteral("780-0003'")), std::nullopt);

    // Blanks around the code and an address of blanks alone do not hinder the lookup; a code
    // without its hyphen or an address with text does.
    EXPECT_TRUE(wantsPostalLookup(QStringLiteral(" 780-0003 "), QStringLiteral("  ")));
    EXPECT_FALSE(wantsPostalLookup(QStringLiteral("7800003"), QString()));
    EXPECT_FALSE(wantsPostalLookup(QStringLiteral("780-0003"), QStringLiteral("岬野")));
}

} // namespace
} // namespace kb::test
