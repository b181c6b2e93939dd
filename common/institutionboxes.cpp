#include "common/institutionboxes.h"

#include <QHash>

#include <initializer_list>
#include <utility>

namespace kb {

namespace {

QString folded(const QString &name)
{
    return name.normalized(QString::NormalizationForm_KC);
}

// The names the documents print the institution's values under: the work
// tables' columns a builder copies them into and the formula fields the
// printing programs give them to, each with the boxes of 施設届出 the value
// may come from.
const QHash<QString, QList<InstitutionBox>> &printedNames()
{
    static const QHash<QString, QList<InstitutionBox>> names = [] {
        using B = QList<InstitutionBox>;
        const auto box = [](const char16_t *column, const char16_t *caption) {
            return InstitutionBox{QString::fromUtf16(column), QString::fromUtf16(caption)};
        };
        const B code = {box(u"機関ｺｰﾄﾞ", u"機関コード")};
        const B clinic = {box(u"施術所名", u"施術所名")};
        const B practitioner = {box(u"施術者名", u"施術者名")};
        const B postalCode = {box(u"郵便番号", u"郵便番号")};
        const B address = {box(u"所在地", u"所在地")};
        const B phone = {box(u"電話番号", u"電話番号")};
        const B registered = {box(u"登録記号番号", u"登録記号番号")};
        const B practitionerNumbers = {registered.first(), box(u"免許番号（鍼）", u"免許番号・鍼"),
                                       box(u"免許番号（灸）", u"免許番号・灸"),
                                       box(u"免許番号（ﾏｯｻｰｼﾞ）", u"免許番号・マ")};
        const B account = {box(u"金融機関名", u"金融機関名"), box(u"支店名", u"支店名"),
                           box(u"口座番号", u"口座番号"), box(u"口座名義人", u"口座名義人"),
                           box(u"口座名義人ﾌﾘｶﾞﾅ", u"口座名義人カナ")};
        B visitPractitioners = practitioner;
        for (int i = 1; i <= 8; ++i)
            visitPractitioners.append(
                {QStringLiteral("往療施術者名%1").arg(i), QStringLiteral("従事施術者名・%1").arg(QChar(u'０' + i))});
        const QList<QPair<const char16_t *, B>> list = {
            // The consent form's block, the claims' and the tallies' code.
            {u"機関コード", code},
            {u"機関番号", code},
            {u"同意機関コード", code},
            {u"施術所名", clinic},
            {u"同意施術所名", clinic},
            {u"施術者名", practitioner},
            {u"同意施術者名", practitioner},
            {u"施術者ﾌﾘｶﾞﾅ", {box(u"施術者ﾌﾘｶﾞﾅ", u"施術者カナ")}},
            {u"施術所郵便番号", postalCode},
            {u"施術所住所", address},
            {u"所在地", address},
            // The record's visit places: the practice's own is at its address.
            {u"往療住所", address},
            {u"施術所電話番号", phone},
            {u"同意電話番号", phone},
            // The tallies' formula; a claim's column of the name is the
            // patient's, and names the box only when it holds the
            // institution's very number.
            {u"電話番号", phone},
            {u"施術所FAX番号", {box(u"FAX番号", u"FAX番号")}},
            {u"支部", {box(u"支部", u"支部")}},
            {u"地区", {box(u"地区", u"地区")}},
            {u"登録記号番号", registered},
            {u"施術者登録番号", {box(u"施術者登録番号", u"施術者番号")}},
            {u"施術者記号番号", practitionerNumbers},
            {u"施術者記号番号２", practitionerNumbers},
            {u"番号欄１", practitionerNumbers},
            {u"番号欄２", practitionerNumbers},
            {u"金融機関名", {account[0], box(u"代理人金融機関名", u"代理人・金融機関名")}},
            {u"支店名", {account[1], box(u"代理人支店名", u"代理人・支店名")}},
            {u"口座番号", {account[2], box(u"代理人口座番号", u"代理人・口座番号")}},
            {u"口座名義人", {account[3], box(u"代理人口座名義人", u"代理人・口座名義人")}},
            {u"口座名義人ﾌﾘｶﾞﾅ", {account[4], box(u"代理人口座名義人ﾌﾘｶﾞﾅ", u"代理人・口座名義人カナ")}},
            {u"金融機関種別", {box(u"金融機関種別", u"金融機関種別"), box(u"代理人金融機関種別", u"代理人・金融機関種別")}},
            {u"支店種別", {box(u"支店種別", u"支店種別"), box(u"代理人支店種別", u"代理人・支店種別")}},
            {u"預金種別", {box(u"預金種別", u"預金種別"), box(u"代理人預金種別", u"代理人・預金種別")}},
            // The welfare claims' account, written from its boxes in one text.
            {u"口座（表示）", account},
            {u"委任先名", {practitioner.first(), box(u"代理人名", u"代理人名"), box(u"委任人名", u"委任人名")}},
            {u"委任先郵便番号",
             {postalCode.first(), box(u"代理人郵便番号", u"代理人・郵便番号"), box(u"委任人郵便番号", u"委任人・郵便番号")}},
            {u"委任先住所", {address.first(), box(u"代理人住所", u"代理人・住所"), box(u"委任人住所", u"委任人・住所")}},
            {u"担当施術者名", visitPractitioners},
            // A claim's visiting practitioners, each with the days of its visits.
            {u"往療施術者別施術日", visitPractitioners},
        };
        QHash<QString, B> byName;
        for (const auto &[name, boxes] : list)
            byName.insert(folded(QString::fromUtf16(name)), boxes);
        return byName;
    }();
    return names;
}

} // namespace

QList<InstitutionBox> institutionBoxesPrintedAs(const QString &name)
{
    return printedNames().value(folded(name));
}

QString patientSheetBoxPrintedAs(const QString &name)
{
    // The printed name, and the sheet's window and box it is copied from.
    // The claims print the insurer's name in a box of their own under
    // 保険者名（表示）, and the insured person's under 被保険者名（表示）.
    static const QHash<QString, QString> boxes = [] {
        // The window and page (with %1 for the box), the printed name, the box.
        struct Row
        {
            const char16_t *where;
            const char16_t *printed;
            const char16_t *box;
        };
        static constexpr const char16_t *Sheet = u"受療者票の[%1]";
        static constexpr const char16_t *Elderly = u"受療者票の（後期高齢者）[%1]";
        static constexpr const char16_t *Card = u"受療者票の保険証の[%1]";
        static constexpr const char16_t *Consent = u"受療者票の同意書・傷病等の[%1]";
        static constexpr const char16_t *Welfare = u"受療者票の（まる福・まる障）[%1]";
        static constexpr Row rows[] = {
            {Sheet, u"患者名", u"患者名"},
            {Sheet, u"ﾌﾘｶﾞﾅ", u"フリガナ"},
            {Elderly, u"（老保）市町村名", u"市町村名"},
            {Card, u"保険者番号", u"保険者番号"},
            {Card, u"保険者名", u"保険者名"},
            {Card, u"保険者名（表示）", u"保険者名"},
            {Card, u"保険者所在地", u"保険者所在地"},
            {Card, u"被保険者名", u"被保険者名"},
            {Card, u"被保険者名（表示）", u"被保険者名"},
            {Card, u"被保険者ｶﾅ", u"被保険者カナ"},
            {Card, u"被保険者ｶﾅ（表示）", u"被保険者カナ"},
            {Card, u"被保険者証記号", u"被保険者証記号"},
            {Card, u"被保険者証番号", u"被保険者証番号"},
            {Consent, u"同意医師名", u"同意医師名"},
            {Consent, u"同意医師ｶﾅ", u"同意医師カナ"},
            {Consent, u"同意医師病院名", u"同意医師病院名"},
            {Consent, u"同意医師所在地", u"同意医師所在地"},
            {Consent, u"同意医師電話番号", u"同意医師電話番号"},
            {Welfare, u"（まる福）市町村名", u"市町村名"},
        };
        QHash<QString, QString> byName;
        for (const Row &row : rows)
            byName.insert(folded(QString::fromUtf16(row.printed)), QString::fromUtf16(row.where).arg(QString::fromUtf16(row.box)));
        return byName;
    }();
    return boxes.value(folded(name));
}

QString institutionBoxOf(const QString &institutionId, const std::function<QString(const QString &column)> &stored,
                         const QString &name, const QString &value, char32_t character)
{
    const QList<InstitutionBox> boxes = institutionBoxesPrintedAs(name);
    const QString refused = value.trimmed();
    if (boxes.isEmpty() || refused.isEmpty())
        return QString();
    const QString piece = character ? QString::fromUcs4(&character, 1) : QString();
    // The whole value first, then its end, then a part holding the character:
    // a box that prints whole is never taken for a part of another.
    const std::function<bool(const QString &)> matches[] = {
        [&](const QString &text) { return text == refused; },
        [&](const QString &text) { return text.endsWith(refused); },
        [&](const QString &text) { return !piece.isEmpty() && text.contains(piece) && refused.contains(text); },
    };
    for (const auto &holds : matches) {
        for (const InstitutionBox &box : boxes) {
            const QString text = stored(box.column).trimmed();
            if (!text.isEmpty() && holds(text))
                return QStringLiteral("施設届出（機関ID %1）の[%2]").arg(institutionId, box.caption);
        }
    }
    return QString();
}

} // namespace kb
