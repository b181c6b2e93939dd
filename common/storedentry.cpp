/*
 * Judges whether the text of an entry box, or a code already stored, is acceptable, and words the
 * messages for what is not. firstBoxPastLimit() walks the boxes under a root, checks each one's
 * text against boxLimit(), and hands the first failure to pastLimitText() and pastLimitTitle() as
 * caption and trimmed value. unlistedCode() asks the caller's list about a stored value instead.
 * The boxes themselves are only read.
 */
#include "common/storedentry.h"

#include "common/textentry.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

namespace kb {

QString outOfRangeNote(const QString &value)
{
    return QStringLiteral("（「%1」はこの欄に入力できる範囲外の値です）").arg(value);
}

bool pastPlaces(const QString &text, int places)
{
    // Counts UTF-16 units, untrimmed: a character outside the BMP takes two places.
    return text.size() > places;
}

QString pastPlacesNote(const QString &text, int places)
{
    return pastPlaces(text, places) ? outOfRangeNote(text) : QString();
}

bool isAsciiDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    // Compared by range because QChar::isDigit() would accept full-width digits too.
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString digitsNote(const QString &text, int places)
{
    // With places 3, " 123 " and blank text give no note; "1234" and "12a" do.
    const QString kept = text.trimmed();
    if (kept.isEmpty() || (isAsciiDigits(kept) && !pastPlaces(kept, places)))
        return QString();
    return outOfRangeNote(kept);
}

namespace {

// The text the box holds as the save keeps it, and whether it is a box a
// person types into.
std::optional<QString> boxText(const QWidget *w)
{
    // A read-only box gives nullopt like a widget of another kind, so firstBoxPastLimit() passes
    // over it.
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return line->isReadOnly() ? std::nullopt : std::optional<QString>(line->text());
    if (const auto *multi = qobject_cast<const QPlainTextEdit *>(w))
        return multi->isReadOnly() ? std::nullopt : std::optional<QString>(storedPlainText(multi));
    return std::nullopt;
}

// The box as the messages name it: its name, or its list's for the line
// edit of an editable list, a "_" read as "・".

} // namespace

BoxLimit boxLimit(const QWidget *box)
{
    BoxLimit limit;
    if (const auto *line = qobject_cast<const QLineEdit *>(box)) {
        const int places = characterLimit(line);
        // 0 means no limit to pastLimit(); 32767 is QLineEdit's default maximum length.
        limit.places = places < 32767 ? places : 0;
    }
    limit.bytes = ansiByteLimit(box);
    return limit;
}

bool pastLimit(const QString &text, BoxLimit limit)
{
    const QString kept = text.trimmed();
    return (limit.places > 0 && pastPlaces(kept, limit.places))
           || (limit.bytes > 0 && AnsiByteLength(kept) > limit.bytes);
}

bool holdsFullWidthForm(const QString &text)
{
    // The full-width forms of ASCII "!" to "~"; half-width katakana and the ideographic space lie
    // outside.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E; });
}

std::optional<BoxPastLimit> firstBoxPastLimit(const QWidget *root)
{
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        const std::optional<QString> text = boxText(w);
        // isVisibleTo() asks about hidden parents below the window, so the check also works before
        // the window is shown.
        if (!text || w->window() != root->window() || !w->isEnabled() || !w->isVisibleTo(w->window()))
            continue;
        if (pastLimit(*text, boxLimit(w)) || (takesDigits(w) && holdsFullWidthForm(*text)))
            return BoxPastLimit{const_cast<QWidget *>(w), boxCaption(w), text->trimmed()};
    }
    return std::nullopt;
}

QString pastLimitText(const BoxPastLimit &box)
{
    return QLatin1Char('[') + box.caption + QStringLiteral("]を確認してください。\r\n") + outOfRangeNote(box.value);
}

QString pastLimitTitle(const BoxPastLimit &box)
{
    return box.caption + QStringLiteral("　不正");
}

QString printedPatient(const QString &id, const QString &name)
{
    // The outer trim drops the joining blank when either part is empty: "12" and "" give "12".
    return (id.trimmed() + u' ' + name.trimmed()).trimmed();
}

QString patientValueText(const QString &patient, const QString &check)
{
    return QStringLiteral("患者：") + patient + QStringLiteral("\r\n\r\n") + check;
}

QString boxCaption(const QWidget *box)
{
    // The line edit inside an editable combo box is named by the combo box.
    const auto *combo = qobject_cast<const QComboBox *>(box->parentWidget());
    const QWidget *named = combo && combo->lineEdit() == box ? combo : box;
    return named->objectName().replace(u'_', u'・');
}

std::optional<QString> unlistedCode(const QVariant &stored, const std::function<bool(qint64)> &listed)
{
    if (!stored.isValid() || stored.isNull())
        return std::nullopt;
    // A whole number as stored is judged as it is, without its text.
    const int type = stored.typeId();
    if ((type == QMetaType::LongLong || type == QMetaType::Int) && listed(stored.toLongLong()))
        return std::nullopt;
    const QString text = stored.toString();
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // Only the digits a choice stores are a code: a fraction, a full-width
    // digit or a blank around it is shown and named as stored.
    const QStringView digits = text.startsWith(u'-') ? QStringView(text).mid(1) : QStringView(text);
    // Eighteen digits at most always fit a qint64, so toLongLong() cannot overflow: "-5" and "007"
    // are asked as -5 and 7, while " 5" is returned as unlisted.
    const bool whole = !digits.isEmpty() && digits.size() <= 18
                       && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (whole && listed(text.toLongLong()))
        return std::nullopt;
    return text;
}

void dropChosen(UnlistedCodes &codes, const QString &box)
{
    // Removes every entry of that box; the other boxes' entries stay.
    codes.removeIf([&box](const UnlistedCode &code) { return code.box == box; });
}

} // namespace kb
