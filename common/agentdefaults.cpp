/*
 * Builds the default claims agent from ten installation settings, each falling back on its own to
 * a text held here.
 */
#include "common/agentdefaults.h"

#include "platform/installsettings.h"

namespace kb {

namespace {

QString setting(const char *key, const QString &edition)
{
    return readSystemSetting(QStringLiteral("DefaultAgent/") + QLatin1String(key), edition).toString();
}

} // namespace

QString DefaultAgent::agentText() const
{
    // Without a representative no CR LF is added, so the text stays one line.
    return representative.isEmpty() ? name : name + QStringLiteral("\r\n") + representative;
}

DefaultAgent defaultAgent()
{
    const QString association = QStringLiteral("一般社団法人 岬野療術連盟");
    const QString associationKana = QStringLiteral("イッパンシャダンホウジン ミサキノリョウジュツレンメイ");
    DefaultAgent a;
    a.name = setting("Name", association);
    a.representative = setting("Representative", QStringLiteral("会長　汐見　正一"));
    a.kana = setting("Kana", associationKana);
    a.postalCode = setting("PostalCode", QStringLiteral("780-0003"));
    a.address = setting("Address", QStringLiteral("岬野県岬野市県庁通５－１"));
    a.bankName = setting("BankName", QStringLiteral("岬野"));
    a.branchName = setting("BranchName", QStringLiteral("県庁前"));
    a.accountNumber = setting("AccountNumber", QStringLiteral("7654321"));
    // The fallback is the edition's association, not the name read above: an installation that
    // stores only Name still gets the association as Holder. HolderKana and Kana are independent
    // in the same way.
    a.holder = setting("Holder", association);
    a.holderKana = setting("HolderKana", associationKana);
    return a;
}

} // namespace kb
