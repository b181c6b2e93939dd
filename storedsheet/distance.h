#pragma once

#include <QString>
#include <QVariant>

class QVariant;

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <optional>

namespace kb {

// A home-visit distance as the practice counts it: a whole number of tenths
// of a km. The boxes show one decimal and the fee bands end on tenths, so
// every distance is read once into its tenth and is charged, compared, checked
// and printed as that tenth alone.
class Distance
{
public:
    constexpr Distance() = default;
    static constexpr Distance ofTenths(std::int64_t tenths)
    {
        Distance d;
        d.m_tenths = tenths;
        return d;
    }
    // A whole number of km (最大距離, 往療基準距離).
    static constexpr Distance ofWholeKm(std::int64_t km) { return ofTenths(km * 10); }
    // A distance in km as a column holds it (a double): its tenth, rounded half
    // up on its decimal digits, so the stored 4.05 (4.0499… as a double) is 4.1
    // and 4.049 is 4.0. Halves of a negative distance round away from zero; a
    // non-finite value is 0, and one beyond a hundred trillion km is held there.
    static Distance ofKm(double km);
    // The leading number of a typed text (blanks skipped, as the save reads
    // every number box), rounded to its tenth the same way on the digits as
    // typed: "4.05" and "4.1km" are 4.1, "" and "km" 0. Full-width digits,
    // points and blanks read as their half-width twins: "４．１" is 4.1.
    static Distance ofText(const QString &text);
    // A whole text as a paste, a drop or an input method brings it into a
    // distance box: nothing but digits with at most one point, blanks and
    // line breaks around them, full-width forms included ("　４．１⏎" is
    // 4.1), rounded to its tenth as ofText does. nullopt for any other text:
    // a sign, a unit, two numbers ("4⏎1"), no digit, more whole digits than
    // ofText reads.
    static std::optional<Distance> ofWholeText(const QString &text);

    constexpr std::int64_t tenths() const { return m_tenths; }
    double km() const { return double(m_tenths) / 10; }
    constexpr bool isPositive() const { return m_tenths > 0; }
    // With one decimal, as the boxes and the documents show it: "4.1", "0.0".
    QString text() const;

    friend constexpr auto operator<=>(Distance, Distance) = default;

private:
    std::int64_t m_tenths = 0;
};

// For test failure messages.
void PrintTo(Distance d, std::ostream *out);

// The places a distance box takes from a person: "99.9" at most.
inline constexpr int DistanceBoxPlaces = 4;
// Whether a distance box's text is one it takes from a person: blank, or a
// number of digits with at most one decimal ("12", "5.", "5.3") in its
// places. A stored distance it cannot take ("5.25", "-3", "123.45") is
// shown as stored and refused by the save, never rounded or cut without a word.
bool isBoxDistance(const QString &text);
// A stored distance in km as its box shows it: its tenth with one decimal
// ("5.3", "0.0") when the box takes that, else the stored number whole
// ("5.25", "-3", "123.45").
QString storedDistanceText(double km);
// The same of a column's value when its box does not take it ("5.25", "-3",
// "123.45", a text that is no number as stored), for the box to show whole
// and the save to name; "" for NULL, a blank text and a distance the box
// takes, which shows as its tenth.
QString storedDistancePastBox(const QVariant &value);
// What a distance box's text keeps in the work tables: the km of its tenth for
// a text the box takes, a stored figure it does not take as it stands, and a
// text that is no number as that text (the save names both), never rounded or
// read as 0 on the way.
QVariant boxDistanceValue(const QString &text);

class Statement;

// The distance a column of the current row holds (km, as every distance
// column stores it), read as its tenth by Distance::ofKm; NULL gives 0. Every
// stored distance is read through these, as an amount is through money().
Distance storedDistance(const Statement &st, int column);
Distance storedDistance(const Statement &st, const QString &column);
// The same of a column's value already taken out of its row.
Distance storedDistance(const QVariant &value);

} // namespace kb
