/*
 * Turns prefecture codes into names and four-character insurer codes into the number and name of a
 * claim target. Both lookups go through one strict code parser whose result, less one, indexes the
 * name table, so the table's order must not change. The number of a recognised union is completed
 * with a weighted modulus 10 check digit.
 */
#include "tally/prefectures.h"

#include <array>

namespace kb::tally {

namespace {

// JIS X 0401, in the order of the standard.
constexpr std::array<const char16_t *, 47> Names = {
    u"北海道", u"青森県", u"岩手県", u"宮城県", u"秋田県", u"山形県", u"福島県", u"茨城県",
    u"栃木県", u"群馬県", u"埼玉県", u"千葉県", u"東京都", u"神奈川県", u"新潟県", u"富山県",
    u"石川県", u"福井県", u"山梨県", u"長野県", u"岐阜県", u"静岡県", u"愛知県", u"三重県",
    u"滋賀県", u"京都府", u"大阪府", u"兵庫県", u"奈良県", u"和歌山県", u"鳥取県", u"島根県",
    u"岡山県", u"広島県", u"山口県", u"徳島県", u"香川県", u"愛媛県", u"高知県", u"福岡県",
    u"佐賀県", u"長崎県", u"熊本県", u"大分県", u"宮崎県", u"鹿児島県", u"沖縄県",
};

// 1..47 for an exact two-digit code, else 0.
int prefectureNumber(const QString &code)
{
    // The digit test comes before toInt(), which would also accept a sign: "+1" has two characters
    // and would otherwise pass as 1.
    if (code.size() != 2 || !isAsciiDigits(code))
        return 0;
    const int n = code.toInt();
    return n >= 1 && n <= 47 ? n : 0;
}

} // namespace

bool isAsciiDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString PrefectureName(const QString &code)
{
    const int n = prefectureNumber(code);
    return n == 0 ? QString() : QString::fromUtf16(Names[std::size_t(n - 1)]);
}

int insurerCheckDigit(const QString &digits)
{
    if (!isAsciiDigits(digits))
        return -1;
    int sum = 0;
    int weight = 2;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        const int product = (digits.at(i).unicode() - u'0') * weight;
        // Adds the digits of the product, not the product itself: a 7 weighted 2 gives 14 and adds
        // 1 + 4 = 5.
        sum += product / 10 + product % 10;
        weight = weight == 2 ? 1 : 2;
    }
    // The first case keeps the result to one digit, since 10 - 0 would give 10. For "3901000" the
    // sum is 1 + 9 + 6 = 16, so the digit is 4.
    return sum % 10 == 0 ? 0 : 10 - sum % 10;
}

LateElderlyUnion LateElderlyUnionByPrefecture(const QString &code)
{
    if (code.size() == 4 && code.startsWith(QLatin1String("39"))) {
        const QString prefecture = code.mid(2);
        if (const int n = prefectureNumber(prefecture)) {
            const QString leading = code + QStringLiteral("000");
            // The prefix and the prefecture code are known to be digits here, so the check digit
            // cannot be -1.
            return {leading + QString::number(insurerCheckDigit(leading)),
                    QString::fromUtf16(Names[std::size_t(n - 1)])};
        }
    }
    return {code + QStringLiteral("   \u3000"), QString()};
}

} // namespace kb::tally
