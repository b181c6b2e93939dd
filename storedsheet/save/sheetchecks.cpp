/*
 * Checks a sheet in five stages before it is saved and words the refusals and questions shown on
 * the way. A stage takes the sheet as const and returns the first failure it meets, together with
 * effects that applyEffects writes into the sheet afterwards. Stage 3 leaves the first visit and
 * the consent period as texts in CheckedValues, and stage 5 reads them back, so both need the same
 * object and that order. The faults of single boxes, such as the welfare amount and the receipt's,
 * are found by functions of their own, which share the wording of titles and texts.
 */
#include "storedsheet/save/sheetchecks.h"

#include "storedsheet/days/daychecks.h"

#include "common/age.h"
#include "common/storedentry.h"
#include "common/eradate.h"
#include "common/rulemonths.h"
#include "platform/textforms.h"
#include "storedsheet/valueforms.h"
#include "storedsheet/visitplacerules.h"

#include <QHash>

#include <algorithm>
#include <tuple>

namespace kb::sheet {

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString WelfareAmountTitle = QStringLiteral("（まる福）自己負担額 不正");
const QString WelfareAmountText = QStringLiteral("（まる福・まる障）[自己負担額]を確認してください。");
constexpr int ReceiptYearPlaces = 2;
const Money ReceiptAmountLimit = Money::fromYen(999999); // the six digits of its box

// The whole number of a box that holds only digits; nullopt for any other text.
std::optional<int> boxNumber(const QString &text, int places)
{
    // The length test also keeps toInt within int: with 2 places the largest result is 99.
    if (!isAsciiDigits(text) || text.size() > places)
        return std::nullopt;
    return text.toInt();
}

// A blank line parts the heading from the text, while the detail follows on the very next line and
// is left out, line break included, when empty.
QString message(int stage, const QString &text, const QString &detail = QString())
{
    QString m = stageHeading(stage) + CrLf + CrLf + text;
    if (!detail.isEmpty())
        m += CrLf + detail;
    return m;
}

// The false in the message is the flag that the questions put through ask set to true, so a
// refusal is shown with no answer expected.
CheckFailure refusal(int stage, const QString &title, const QString &text, CheckWindow window, const QString &field,
                     const QString &detail = QString())
{
    return CheckFailure{stage, CheckMessage{message(stage, text, detail), title, MsgIcon::Critical, false}, window,
                        field};
}

// A stored code no choice of its box on the window stands for is kept while
// its box shows another choice or none: saved, it would be stored as that.
// Named, in the words of the print paths, until a choice is made in its box.
std::optional<CheckFailure> unlistedRefusal(int stage, const SheetMain &m, CodedPage page, CheckWindow window)
{
    const std::optional<BoxFault> code = unlistedCodeFault(m, page);
    if (!code)
        return std::nullopt;
    return refusal(stage, boxFaultTitle(*code), boxFaultText(*code), window, unlistedCodeControl(*code));
}

// Carries no message, because the person has just answered a question box; the window and the
// field still say where to go back to.
CheckFailure answeredNo(int stage, CheckWindow window, const QString &field)
{
    return CheckFailure{stage, std::nullopt, window, field};
}

bool blank(const QString &text) { return trimmedText(text).isEmpty(); }

// The text has to hold year, month and day in this form: "2021/04" alone would give an invalid
// date.
QDate monthStart(const SheetValue &sheet)
{
    return QDate::fromString(sheet.monthText, QStringLiteral("yyyy/MM/dd"));
}

// Month and day are padded with zeros, so these texts sort as the dates do ("2021/04/09" is below
// "2021/04/10"). checkIllness relies on that when it compares them as strings; an invalid date
// gives an empty text.
QString dayText(const QDate &d) { return d.toString(QStringLiteral("yyyy/MM/dd")); }
QString monthKey(const QDate &d) { return d.toString(QStringLiteral("yyyy/MM")); }
// 9 April 2021 becomes 20210409. An invalid date becomes 0, since its year, month and day all read
// as 0.
qint64 dateNumber(const QDate &d) { return qint64(d.year()) * 10000 + d.month() * 100 + d.day(); }

// The refusal of an era-date check that failed, or nullopt when it passed;
// `note` goes under it (dateNote).
std::optional<CheckFailure> eraRefusal(int stage, const EraCheck &c, const QString &title, const QString &text,
                                      CheckWindow window, const QString &field, const QString &note = QString())
{
    switch (c.state) {
    case EraCheck::Valid: return std::nullopt;
    case EraCheck::NotADate: return refusal(stage, title, text, window, field, note);
    // Leaves the switch for the return below, which adds the line asking for the era to be
    // checked, ahead of the note.
    case EraCheck::OutsideEra: break;
    }
    return refusal(stage, title, text, window, field,
                   QStringLiteral("（元号を確認してください）") + (note.isEmpty() ? QString() : CrLf + note));
}

// The line naming a date that is none because its year, month or day lies
// outside what its box gives (a year of three digits, a month 13, a stored
// value: a fraction, a full-width digit): "（「平成123/4/1」はこの欄に入力
// できる範囲外の値です）". Empty for a date, and for one whose parts are each
// in range (a 31 April).
QString dateNote(const SheetDate &d)
{
    if (d.isDate())
        return QString();
    const bool outside = d.year < 0 || d.year > 99 || d.month < 0 || d.month > 12 || d.day < 0 || d.day > 31;
    return outside || d.partPastBox() ? outOfRangeNote(d.check.composed) : QString();
}


QString lineNo(int row) { return QString::number(row) + QStringLiteral("行目"); }

// A place as the messages name it: "北の家 （3行目）".
QString placeLine(const VisitWorkRow &r) { return r.前患家名 + QStringLiteral(" （") + lineNo(r.行) + QStringLiteral("）"); }

// Rows that share a 行 keep the order they came in, so the place named first does not depend on the
// sort. It sorts in place; the callers here hand it a list of their own.
void sortByLine(QList<VisitWorkRow> &rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const VisitWorkRow &a, const VisitWorkRow &b) { return a.行 < b.行; });
}

// The date may be a QDate or a text with its era, as periodEndEra is. When FormatEra returns
// nothing the text is empty, and the message is still put together around it.
QString eraText(const QVariant &date, const QString &format)
{
    return FormatEra(date, format).value_or(QString());
}

} // namespace

// Stage 5 has no case: it takes the text after the switch, as does any number outside 1 to 4.
QString stageStatusText(int stage)
{
    switch (stage) {
    case 1: return QStringLiteral("※※　往療内容エラーチェック中  ※※");
    case 2: return QStringLiteral("※※　受療者票エラーチェック中  ※※");
    case 3: return QStringLiteral("※※　同意書・傷病等エラーチェック中  ※※");
    case 4: return QStringLiteral("※※　保険証・人体図エラーチェック中  ※※");
    default: break;
    }
    return QStringLiteral("※※　来院暦チェック中  ※※");
}

// As with the status text, stage 5 is what remains after the switch. checkCalendar borrows heading
// 3 for its questions about the consent period, so that one belongs to more than stage 3.
QString stageHeading(int stage)
{
    switch (stage) {
    case 1: return QStringLiteral("【受療者票・往療内容】");
    case 2: return QStringLiteral("【受療者票】");
    case 3: return QStringLiteral("【同意書・傷病等】");
    case 4: return QStringLiteral("【保険証・人体図】");
    default: break;
    }
    return QStringLiteral("【来院暦】");
}

// Tests a date in two steps, first whether the text is a date at all, then whether it holds under
// a strict parse. The date is filled in for a Valid result alone, so callers look at the state
// before they use it.
EraCheck checkEraDate(const EraDateFields &fields, bool eraRequired)
{
    EraCheck c;
    // Composed before any test, because dateNote quotes this text for a date that is refused.
    c.composed = ComposeEraDate(fields);
    // Returns with the state the struct starts with. A blank era ends here just when the caller
    // requires one; otherwise the text goes on to the parse without it.
    if ((eraRequired && blank(fields.era)) || !IsEraDate(c.composed))
        return c;
    // The text has passed as a date by now, so a strict parse that fails is reported as outside
    // the era and not as no date.
    const std::optional<QDate> strict = ParseEraDate(c.composed, true);
    if (!strict || !strict->isValid()) {
        c.state = EraCheck::OutsideEra;
        return c;
    }
    c.state = EraCheck::Valid;
    c.date = *strict;
    return c;
}

// ---------------------------------------------------------------- stage 1

DistanceLimit distanceLimitPassed(Distance place, Distance clinic, std::optional<int> maxKm)
{
    // The maximum comes first, so a place past both limits is reported for the maximum: with a
    // clinic distance of 10 km and a maximum of 16, 18 km gives MaxDistance and 12 km gives
    // Clinic.
    if (beyondMaxDistance(place, maxKm))
        return DistanceLimit::MaxDistance;
    // A place exactly as far as the clinic distance passes.
    if (place > clinic)
        return DistanceLimit::Clinic;
    return DistanceLimit::None;
}

QString maxDistanceText(int maxKm)
{
    return QStringLiteral("[距離]が最大距離を越えています。確認してください。") + CrLf + QStringLiteral("   （最大距離　")
           + toFullWidth(QString::number(maxKm)) + QStringLiteral("Ｋｍ）");
}

QString clinicDistanceText() { return QStringLiteral("[距離]が「施術所距離」を越えています。確認してください。"); }

QString distanceNotANumberText() { return QStringLiteral("[距離]が不正です。確認してください。"); }

// One filled box is enough to make a row count. A row with a distance but no name is therefore
// kept, and checkVisitPlaces refuses it for the missing name instead of passing over it. 距離Shown
// is tested as well, because it can hold text while the distance itself reads as zero.
bool holdsPlace(const VisitWorkRow &r)
{
    return !r.往療ID.isEmpty() || !r.前患家名.isEmpty() || !r.住所.isEmpty() || r.距離 != Distance()
           || !r.距離Shown.isEmpty();
}

// Works on its own copy of the rows, so the sorting leaves the caller's list as it was. A place
// goes into one of the two lists at most, and an empty result means that no limit is passed.
QString placesBeyondLimitsText(QList<VisitWorkRow> rows, Distance clinic, std::optional<int> maxKm)
{
    sortByLine(rows);
    QStringList beyondMax;
    QStringList beyondClinic;
    // The clinic heads the list as it heads the places on screen.
    if (beyondMaxDistance(clinic, maxKm))
        beyondMax << ClinicPlaceName.toString();
    for (const VisitWorkRow &r : rows) {
        if (!holdsPlace(r))
            continue;
        switch (distanceLimitPassed(r.距離, clinic, maxKm)) {
        case DistanceLimit::MaxDistance: beyondMax << placeLine(r); break;
        case DistanceLimit::Clinic: beyondClinic << placeLine(r); break;
        case DistanceLimit::None: break;
        }
    }
    QStringList paragraphs;
    // Reading *maxKm relies on beyondMaxDistance reporting nothing when no maximum is set; entries
    // reach this list through that test alone.
    if (!beyondMax.isEmpty())
        paragraphs << maxDistanceText(*maxKm) + CrLf + beyondMax.join(CrLf);
    if (!beyondClinic.isEmpty())
        paragraphs << clinicDistanceText() + CrLf + beyondClinic.join(CrLf);
    return paragraphs.join(CrLf + CrLf);
}

// The clinic's own distance is tested first, then the rows one by one from the top, and the
// duplicates after all rows have passed. The first fault found ends the stage, so a name used
// twice is not reported while some row still has a fault of its own.
StageOutcome checkVisitPlaces(const SheetValue &sheet)
{
    const int stage = 1;
    // The faults of places name this one field whatever the row, and the line number in the
    // message tells which row is meant.
    const QString focus = QStringLiteral("往療ID_0");
    QList<VisitWorkRow> rows;
    // Empty rows are dropped here; otherwise the test for a missing name below would refuse them.
    for (const VisitWorkRow &r : sheet.visitRows) {
        if (holdsPlace(r))
            rows << r;
    }
    sortByLine(rows);
    const Distance clinic = sheet.main.距離_施術所;
    // A stored distance its box does not take (below zero, past its places,
    // with hundredths) is named, never saved as the tenth it reads as.
    if (sheet.main.距離_施術所Enabled && !isBoxDistance(sheet.main.距離_施術所Shown))
        return {refusal(stage, QStringLiteral("距離 不正"), QStringLiteral("[施術所距離]を確認してください。"),
                        CheckWindow::Main, QStringLiteral("距離_施術所"),
                        outOfRangeNote(sheet.main.距離_施術所Shown.trimmed())),
                {}};
    // The clinic's box keeps a stored distance beyond 最大距離 as it is, as a
    // place's does: the save is what refuses it, before any place.
    if (sheet.main.距離_施術所Enabled && beyondMaxDistance(clinic, sheet.最大距離))
        return {refusal(stage, QStringLiteral("距離 不正"), maxDistanceText(*sheet.最大距離), CheckWindow::Main,
                        QStringLiteral("距離_施術所"), ClinicPlaceName.toString()),
                {}};
    for (const VisitWorkRow &r : rows) {
        // Has to come before the plain test for a missing name, which such a row would meet too
        // and which would not speak of the ID.
        if (!r.往療ID.isEmpty() && r.前患家名.isEmpty())
            return {refusal(stage, QStringLiteral("往療ID 不正"), QStringLiteral("[往療ID]が不明です。確認してください。"),
                            CheckWindow::Main, focus, QStringLiteral("（") + lineNo(r.行) + QStringLiteral("）")),
                    {}};
        if (r.前患家名.isEmpty()) {
            // This one has its empty line after the text.
            const QString text = stageHeading(stage) + CrLf + QStringLiteral("[前患家名]が設定されていません。確認してください。")
                                 + CrLf + CrLf + placeLine(r);
            return {CheckFailure{stage, CheckMessage{text, QStringLiteral("前患家名 不正")}, CheckWindow::Main, focus},
                    {}};
        }
        // The clinic goes by this name in the distance messages, where a place of the same name
        // could not be told from it.
        if (r.前患家名 == ClinicPlaceName)
            return {refusal(stage, QStringLiteral("前患家名 不正"), QStringLiteral("[前患家名]が不正です。確認してください。"),
                            CheckWindow::Main, focus,
                            ClinicPlaceName.toString() + QStringLiteral("は使用できません。 （") + lineNo(r.行)
                                + QStringLiteral("）")),
                    {}};
        // With the clinic's distance box disabled, the flag and distance tests below are skipped
        // for the row, while the name tests above still apply.
        if (!sheet.main.距離_施術所Enabled)
            continue;
        // A stored special-area flag its box does not stand for, the same.
        if (const std::optional<BoxFault> flag = placeFlagFault(sheet.main, {r}))
            return {refusal(stage, boxFaultTitle(*flag), boxFaultText(*flag), CheckWindow::Main, focus), {}};
        // A stored distance its box does not take is named as the clinic's
        // is, with its place, never saved as the tenth it reads as.
        if (!r.距離Shown.isEmpty())
            return {refusal(stage, QStringLiteral("距離 不正"), QStringLiteral("[距離]を確認してください。"),
                            CheckWindow::Main, focus, placeLine(r) + CrLf + outOfRangeNote(r.距離Shown)),
                    {}};
        // The boxes keep a stored place beyond a limit as it is: the save is
        // what refuses it, 最大距離 before the clinic's distance.
        switch (distanceLimitPassed(r.距離, clinic, sheet.最大距離)) {
        // 最大距離 can be read here for the same reason as in placesBeyondLimitsText: this case arises
        // from a maximum that is set.
        case DistanceLimit::MaxDistance:
            return {refusal(stage, QStringLiteral("距離 不正"), maxDistanceText(*sheet.最大距離), CheckWindow::Main, focus,
                            placeLine(r)),
                    {}};
        case DistanceLimit::Clinic:
            return {refusal(stage, QStringLiteral("距離 不正"), clinicDistanceText(), CheckWindow::Main, focus,
                            placeLine(r)),
                    {}};
        case DistanceLimit::None: break;
        }
    }
    // Of several duplicated names, the one met first down the list is named,
    // with its first and last line (the rows are in 行 order and all named).
    struct Lines
    {
        int first = 0;
        int last = 0;
        int count = 0;
    };
    QHash<QString, Lines> lines;
    for (const VisitWorkRow &r : rows) {
        Lines &l = lines[r.前患家名];
        // The lookup above creates an entry with count 0 for a new name, so the first line is
        // taken at the first meeting and later ones move just the last.
        if (l.count++ == 0)
            l.first = r.行;
        l.last = r.行;
    }
    // Goes through the rows again and not through the hash, whose order is not defined, so that
    // the uppermost duplicated name is the one reported.
    for (const VisitWorkRow &r : rows) {
        const Lines l = lines.value(r.前患家名);
        if (l.count > 1)
            return {refusal(stage, QStringLiteral("前患家名 重複"), QStringLiteral("[前患家名]が重複しています。確認してください。"),
                            CheckWindow::Main, focus,
                            r.前患家名 + QStringLiteral(" （") + lineNo(l.first) + QStringLiteral(" ・ ") + lineNo(l.last)
                                + QStringLiteral("）")),
                    {}};
    }
    return {};
}

// ---------------------------------------------------------------- stage 2

StageOutcome checkMainSheet(const SheetValue &sheet, CheckedValues &values)
{
    // Treatment first, then the birth date, then the welfare and home visit boxes. The effect of
    // the treatment is set as soon as that part passes, so an outcome can hold both an effect and
    // a failure from a later box; the failure has to be looked at before the effects are applied.
    const int stage = 2;
    const SheetMain &m = sheet.main;
    auto fail = [&](const QString &title, const QString &text, const QString &field, const QString &detail = QString()) {
        return refusal(stage, title, text, CheckWindow::Main, field, detail);
    };
    StageOutcome out;
    // Reset at the start, so a sheet without a birth date, or one refused before it is reached,
    // leaves 0 and not the age of an earlier run.
    values.age = 0;
    if (m.患者名.isEmpty())
        return {fail(QStringLiteral("患者名　不正"), QStringLiteral("[患者名]を確認してください。"), QStringLiteral("患者名")), {}};
    // Before the rules of the treatment: an acupuncture content its list
    // lacks is named as stored, not asked to be chosen as if none were.
    if ((out.failure = unlistedRefusal(stage, m, CodedPage::Main, CheckWindow::Main)))
        return out;

    if (!m.acupuncture()) {
        const int limbs = m.limbCount();
        const QString regionsField = QStringLiteral("マッサージ部位数");
        const QString wrongCount = QStringLiteral("[マッサージ部位数]が不正です。確認してください。");
        // The rule follows the sheet's month, not today's date. Before December 2020 regions and
        // limbs together may come to 5 at most; from then on the limbs have to lie within the
        // regions. With 3 regions and 3 limbs an earlier month is refused (3 + 3 = 6), a later one
        // passes.
        const bool limbsWithinRegions = isOnOrAfter(monthStart(sheet), RuleMonth::December2020);
        // An unset count stands as 0 in the sums. With 2 limbs and no region count, an earlier
        // month passes this part (0 + 2) while a later one is refused, as 0 is below 2.
        const qint64 regions = m.マッサージ部位数.value_or(0);
        // The tests go from the count itself to the second count, and one fault is reported. A
        // second count needs a first and has to differ from it; by the time the two are compared,
        // both are set.
        if (!m.マッサージ部位数 && limbs == 0)
            out.failure = fail(QStringLiteral("マッサージ部位数・変形徒手肢数 不正"),
                               QStringLiteral("[マッサージ部位数]または[変形徒手肢数]を選択してください。"), regionsField);
        else if (!limbsWithinRegions && regions + limbs > 5)
            out.failure = fail(QStringLiteral("マッサージ部位数・変形徒手肢数 不正"),
                               QStringLiteral("[マッサージ部位数]と[変形徒手肢数]の合計が"), regionsField,
                               QStringLiteral("５部位を越えています。"));
        else if (limbsWithinRegions && regions < limbs)
            out.failure = fail(QStringLiteral("マッサージ部位数 不正"), wrongCount, regionsField,
                               QStringLiteral("（変形徒手肢数よりも少ない部位数です）"));
        else if (m.マッサージ部位数2 && !m.マッサージ部位数)
            out.failure = fail(QStringLiteral("マッサージ部位数 不正"), wrongCount, regionsField);
        else if (m.マッサージ部位数2 && m.マッサージ部位数2 == m.マッサージ部位数)
            out.failure = fail(QStringLiteral("マッサージ部位数 不正"), wrongCount, regionsField,
                               QStringLiteral("（同じ部位数が指定されています）"));
        if (out.failure)
            return out;
        // Nothing is cleared here, as the sheet is const: applyEffects does it later. Each branch
        // asks for the other treatment's boxes to be cleared, so a sheet is left with one kind.
        out.effects.clearAcupuncture = true;
    } else {
        // applyEffects writes -1 for no content, and 0 is refused as well.
        if (m.鍼灸施術内容 < 1)
            return {fail(QStringLiteral("鍼灸施術内容 不正"), QStringLiteral("[鍼灸施術内容]を選択してください。"),
                         QStringLiteral("鍼灸施術内容")),
                    {}};
        out.effects.clearMassage = true;
    }

    // The birth date may be left out. One that is entered has to be valid, and ageOn is reached
    // with a valid date alone, since a refused one returns first. The age is taken on the first
    // day of the sheet's month.
    if (m.生年月日.entered) {
        const EraCheck &birth = m.生年月日.check;
        if ((out.failure = eraRefusal(stage, birth, QStringLiteral("生年月日　不正"), QStringLiteral("[生年月日]を確認してください。"),
                                      CheckWindow::Main, QStringLiteral("年号"), dateNote(m.生年月日))))
            return out;
        // A birth after the month's first day is -1, not 0.
        values.age = kb::ageOn(birth.date, monthStart(sheet));
    }

    // One chain, so the first fault is the one reported, and the number boxes are passed over
    // while disabled. The recipient number is limited to 9 characters, but the note quoting it
    // appears when its length in bytes passes the box. welfareAmountFault runs before the plain
    // test for zero, because a text that reads as 0 would otherwise be refused without being
    // quoted. A home visit needs one of three reasons ticked, and the third needs its text as
    // well.
    if (m.福祉番号Enabled && !m.福祉番号.isBlank() && m.福祉番号_市町村名.isBlank())
        out.failure = fail(QStringLiteral("（まる福）福祉番号 不正"), QStringLiteral("（まる福・まる障）[福祉番号]を確認してください。"),
                           QStringLiteral("福祉番号"));
    else if (m.まる福_受給者番号Enabled && m.まる福_受給者番号.shown.size() > 9)
        out.failure = fail(QStringLiteral("（まる福）受給者番号 不正"),
                           QStringLiteral("（まる福・まる障）[受給者番号]を確認してください。（桁数不正）"),
                           QStringLiteral("まる福_受給者番号"),
                           AnsiByteLength(m.まる福_受給者番号.shown) > SheetMain::まる福_受給者番号Bytes
                               ? outOfRangeNote(m.まる福_受給者番号.shown)
                               : QString());
    else if (const std::optional<BoxFault> amount = welfareAmountFault(m))
        out.failure = fail(WelfareAmountTitle, WelfareAmountText, QStringLiteral("自己負担額"), outOfRangeNote(amount->value));
    else if (m.まる福 != 0 && m.selfPay == WelfareSelfPay::Amount && m.自己負担額.isZero())
        out.failure = fail(WelfareAmountTitle, WelfareAmountText, QStringLiteral("自己負担額"));
    else if (m.homeVisit == HomeVisit::Yes && !m.往療理由Chk[0] && !m.往療理由Chk[1] && !m.往療理由Chk[2])
        out.failure = fail(QStringLiteral("往療理由 不正"), QStringLiteral("[往療の理由コード]を選択してください。"),
                           QStringLiteral("Chk_往療理由1"));
    else if (m.homeVisit == HomeVisit::Yes && m.往療理由Chk[2] && m.往療理由.isBlank())
        out.failure = fail(QStringLiteral("往療理由 不正"), QStringLiteral("[往療の理由]を入力してください。"),
                           QStringLiteral("往療理由"));
    return out;
}

// ---------------------------------------------------------------- stage 3

StageOutcome checkIllness(const SheetValue &sheet, CheckedValues &values, const CheckAsker &ask)
{
    // Checks the dates and the illness name in the order they depend on each other, and leaves the
    // accepted dates in values for checkCalendar. A mismatch in the length of the consent period
    // is put to the person through ask; the other faults refuse outright.
    const int stage = 3;
    const SheetIllness &s = sheet.illness;
    const QDate current = monthStart(sheet);
    StageOutcome out;
    // Writes the failure into out and returns a copy of it, so that a single return statement can
    // end the stage.
    auto fail = [&](const QString &title, const QString &text, const QString &field, const QString &detail = QString()) {
        out.failure = refusal(stage, title, text, CheckWindow::Sick, field, detail);
        return out;
    };
    // Sets the failure and tells whether there is one. A date that passes sets it back to none,
    // which is harmless here because the callers return at the first failure.
    auto dateFail = [&](const EraCheck &c, const QString &title, const QString &text, const QString &field,
                        const SheetDate &date) {
        out.failure = eraRefusal(stage, c, title, text, CheckWindow::Sick, field, dateNote(date));
        return out.failure.has_value();
    };
    // Cleared before any check can return, so that an earlier run's dates do not reach
    // checkCalendar; it takes an empty text to mean that no date was given.
    values.firstVisit.clear();
    values.periodStart.clear();
    values.periodEnd.clear();
    values.periodEndEra.clear();
    if ((out.failure = unlistedRefusal(stage, sheet.main, CodedPage::Illness, CheckWindow::Sick)))
        return out;

    // The first visit is required: unlike the other dates it is not asked whether it was entered,
    // so any state but Valid refuses.
    const EraCheck &first = s.初療.check;
    if (dateFail(first, QStringLiteral("初療年月日　不正"), QStringLiteral("[初療年月日]を確認してください。"), QStringLiteral("初療年"),
                 s.初療))
        return out;
    values.firstVisit = dayText(first.date);

    // Counted in bytes, two for a full-width character: 30 of them make 60 and pass, 31 make 62
    // and are refused.
    if (AnsiByteLength(s.傷病名.trimmed) > 60)
        return fail(QStringLiteral("傷病名　不正"), QStringLiteral("[傷病名]文字数が長すぎます。確認してください。"),
                    QStringLiteral("傷病名"), QStringLiteral("（全角３０文字まで入力できます）"));

    if (s.同意.entered) {
        const EraCheck &consent = s.同意.check;
        if (dateFail(consent, QStringLiteral("同意年月日　不正"), QStringLiteral("[同意年月日]を確認してください。"),
                     QStringLiteral("同意年"), s.同意))
            return out;
        // The two dates are compared just when the first visit falls in the sheet's month. On a
        // sheet for April 2021, a first visit on 2021/04/05 with consent on 2021/04/06 is refused,
        // while the same day for both passes.
        if (monthKey(first.date) == monthKey(current)) {
            if (values.firstVisit < dayText(consent.date))
                return fail(QStringLiteral("初療年月日　不正"), QStringLiteral("[初療年月日]が[同意年月日]より以前の日付です。"),
                            QStringLiteral("初療年"), QStringLiteral("確認してください。"));
        } else {
            // A first visit in another month takes the first fee's tick away. That happens in
            // applyEffects, and a sheet without an entered consent date does not come this far.
            out.effects.untickFirstFee = true;
        }
    }

    const QString startTitle = QStringLiteral("同意加療期間_自年月日　不正");
    const QString startText = QStringLiteral("[同意加療期間_自年月日]を確認してください。");
    const QString startField = QStringLiteral("同意加療期間_自年");
    const QString endTitle = QStringLiteral("同意加療期間_至年月日　不正");
    const QString endText = QStringLiteral("[同意加療期間_至年月日]を確認してください。");
    const QString endField = QStringLiteral("同意加療期間_至年");
    // Each end of the period is first tested on its own, if entered, so a wrong date is reported
    // before a missing one.
    const bool startEntered = s.同意加療期間_自.entered;
    const bool endEntered = s.同意加療期間_至.entered;
    EraCheck start;
    EraCheck end;
    if (startEntered) {
        start = s.同意加療期間_自.check;
        if (dateFail(start, startTitle, startText, startField, s.同意加療期間_自))
            return out;
        values.periodStart = dayText(start.date);
    }
    if (endEntered) {
        end = s.同意加療期間_至.check;
        if (dateFail(end, endTitle, endText, endField, s.同意加療期間_至))
            return out;
        values.periodEnd = dayText(end.date);
        // Kept beside the western text because checkCalendar shows the end of the period with the
        // era the person gave.
        values.periodEndEra = end.composed;
    }
    // The period is either given at both ends or not at all; one end alone is refused at the end
    // that is missing.
    if (startEntered || endEntered) {
        if (!startEntered)
            return fail(startTitle, startText, startField);
        if (!endEntered)
            return fail(endTitle, endText, endField);
        // Both dates are valid here. The end is worked out from the start, and one that differs in
        // either direction leads to the question, which shows the day that was expected.
        const QDate expected = ConsentPeriodEnd(start.date);
        if (dateNumber(expected) != dateNumber(end.date)) {
            const QString text = stageHeading(stage) + CrLf + CrLf + QStringLiteral("[同意加療期間]の期間範囲に不備があります。")
                                 + CrLf + QStringLiteral("このまま保存してもよろしいですか？") + CrLf
                                 + QStringLiteral("（基準の要加療日＝") + eraText(expected, QStringLiteral("ggge年m月d日"))
                                 + QStringLiteral("）") + CrLf + CrLf
                                 + QStringLiteral("[はい]で保存、[いいえ]で同意書・傷病等画面に戻ります。");
            // A yes carries on with the checks below and keeps the end as entered. A no returns a
            // failure without a message and leads back to the end's year box.
            if (!ask(CheckMessage{text, QStringLiteral("同意加療期間　確認"), MsgIcon::Exclamation, true})) {
                out.failure = answeredNo(stage, CheckWindow::Sick, endField);
                return out;
            }
        }
    }

    if (s.前回交付.entered) {
        const EraCheck &previous = s.前回交付.check;
        const QString title = QStringLiteral("前回交付日　不正");
        const QString text = QStringLiteral("[前回交付日]を確認してください。");
        if (dateFail(previous, title, text, QStringLiteral("前回交付年"), s.前回交付))
            return out;
        // Both sides are texts of the same form, so they compare as dates. With a month text of
        // 2021/04/01, a date of 2021/03/31 passes and 2021/04/01 is refused.
        if (dayText(previous.date) >= sheet.monthText)
            return fail(title, text, QStringLiteral("前回交付年"), QStringLiteral("（今月よりも後日が指定されています）"));
    }

    // The issue date is looked at just when its box is ticked; unticked, a wrong date in it stops
    // nothing. Whether there was any treatment to report on is tested in checkCalendar, where the
    // treated days are known.
    if (s.Chk_交付) {
        // A blank day stands for the month's first.
        const EraCheck &issue = s.交付.check;
        const QString title = QStringLiteral("交付日　不正");
        const QString text = QStringLiteral("[交付日]を確認してください。");
        if (dateFail(issue, title, text, QStringLiteral("交付年"), s.交付))
            return out;
        if (monthKey(issue.date) != monthKey(current))
            return fail(title, text, QStringLiteral("交付年"), QStringLiteral("（今月の日付を指定してください）"));
    }
    return out;
}

// ---------------------------------------------------------------- stage 4

StageOutcome checkCard(const SheetValue &sheet)
{
    // Dates and the insurer number are checked for any treatment, the body charts for massage
    // alone. No question is asked and nothing is stored in CheckedValues.
    const int stage = 4;
    const SheetCard &c = sheet.card;
    struct CardDate
    {
        // Refers into the sheet instead of copying; the array lives no longer than this call, and
        // the sheet outlasts it.
        const SheetDate &date;
        QString word;
        QString field;
    };
    // The order here is the order in which faults are reported. The word serves for both the title
    // and the text, the field for the box to go to.
    const CardDate dates[] = {
        {c.生年月日, QStringLiteral("生年月日"), QStringLiteral("年号")},
        {c.資格取得, QStringLiteral("資格取得日"), QStringLiteral("資格取得年")},
        {c.有効期限, QStringLiteral("有効期限"), QStringLiteral("有効期限年")},
    };
    if (std::optional<CheckFailure> code = unlistedRefusal(stage, sheet.main, CodedPage::Card, CheckWindow::Insurance))
        return {code, {}};
    for (const CardDate &d : dates) {
        // A date left blank is accepted; an entered one has to be valid.
        if (!d.date.entered)
            continue;
        if (auto f = eraRefusal(stage, d.date.check, d.word + QStringLiteral("　不正"),
                                QLatin1Char('[') + d.word + QStringLiteral("]を確認してください。"), CheckWindow::Insurance,
                                d.field, dateNote(d.date)))
            return {f, {}};
    }
    // The insurer number prints on the claim as it stands: one longer than
    // its box (stored elsewhere) is named, never saved for a claim to cut.
    if (pastPlaces(c.保険者番号.trimmed, SheetCard::保険者番号Places))
        return {refusal(stage, QStringLiteral("保険者番号　不正"), QStringLiteral("[保険者番号]を確認してください。"),
                        CheckWindow::Insurance, QStringLiteral("保険者番号"), outOfRangeNote(c.保険者番号.trimmed)),
                {}};
    // Ticks on the charts of a sheet without massage are not compared, since there is no region
    // count for them to match.
    if (!sheet.main.massage())
        return {};
    // Counts the regions that massageRegionsOf makes of the ticks, not the ticks themselves, so
    // the number can be compared with マッサージ部位数.
    auto regionCount = [](const std::array<bool, BodyRegionCount> &ticks) {
        const auto marked = massageRegionsOf(ticks);
        return int(std::count(marked.begin(), marked.end(), true));
    };
    const QString title = QStringLiteral("施術部位　不正");
    const QString text = QStringLiteral("[施術部位]を確認してください。");
    const QString field = QStringLiteral("Chk_前体幹");
    // An unset count stands as 0 and asks for a chart with no region marked. With a count of 3, a
    // chart that marks 2 regions is refused, and so is one that marks 4.
    if (regionCount(c.人体図) != sheet.main.マッサージ部位数.value_or(0))
        return {refusal(stage, title, text, CheckWindow::Insurance, field, QStringLiteral("（マッサージ部位数と一致しません）")), {}};
    // The second chart is compared when a second count is set; without one, its ticks stop
    // nothing.
    if (sheet.main.マッサージ部位数2 && regionCount(c.人体図2) != *sheet.main.マッサージ部位数2)
        return {refusal(stage, title, text, CheckWindow::Insurance, field, QStringLiteral("（マッサージ部位数２と一致しません）")), {}};
    return {};
}

// ---------------------------------------------------------------- stage 5

StageOutcome checkCalendar(const SheetValue &sheet, CheckedValues &values, const CheckAsker &ask)
{
    // Needs checkIllness to have run on the same values, as it reads the first visit and the
    // consent period from them. It adds the treated days, the tally month and the month
    // difference, and works from the plain boxes to the questions that compare the treated days
    // with the consent period.
    const int stage = 5;
    const SheetTechnique &t = sheet.technique;
    const QDate current = monthStart(sheet);
    // w_INDEX is the index of the last day, hence the 1: an index of 29 gives 30 days. The smaller
    // of the two is taken, so an index past the end does not read beyond t.days.
    const int dayCount = std::min<int>(int(t.days.size()), t.w_INDEX + 1);
    StageOutcome out;
    auto fail = [&](const QString &title, const QString &text, const QString &field, const QString &detail = QString()) {
        out.failure = refusal(stage, title, text, CheckWindow::Technique, field, detail);
        return out;
    };

    // Stored ahead of the refusals, so both days are set even when the stage fails. A last day of
    // 0 means that no day was treated, and receiptDefault reads it the same way.
    const days::TreatedSpan span = days::treatedSpan(t.days, dayCount);
    values.firstTreatedDay = span.first;
    values.lastTreatedDay = span.last;

    // A count other than the digits a person types (a stored 1.5 or 「１」) is
    // named, never stored as the whole number it reads as.
    const std::optional<double> &count = t.提出回数Number;
    if (!count || !days::validSubmissionCount(*count) || !digitsNote(t.提出回数Shown, days::SubmissionCountPlaces).isEmpty())
        return fail(QStringLiteral("提出回数　不正"), QStringLiteral("[提出回数]を確認してください。"), QStringLiteral("提出回数"),
                    digitsNote(t.提出回数Shown, days::SubmissionCountPlaces));
    if ((out.failure = unlistedRefusal(stage, sheet.main, CodedPage::Calendar, CheckWindow::Technique)))
        return out;
    // A day's stored code no choice of its box stands for is named until a choice is made in that box.
    if (const std::optional<days::UnlistedDayCode> code = days::unlistedDayCode(t.days, dayCount)) {
        // fail writes into out, so the copy it returns is dropped and the day is added to out
        // itself.
        fail(code->title(), code->text(), code->control());
        out.failure->day = code->day;
        return out;
    }

    // Read back from the text checkIllness stored, in the same format; the two have to change
    // together, or the date comes out invalid.
    const QDate firstVisit = QDate::fromString(values.firstVisit, QStringLiteral("yyyy/MM/dd"));
    {
        // Treatment before the first visit is refused, while a first treated day that merely
        // differs from it is put to the person. Neither names a field, so only the window is given
        // to go back to.
        const days::FirstVisitCheck check = days::checkFirstVisit(firstVisit, current, values.firstTreatedDay);
        const QString title = QStringLiteral("施術日　不正");
        if (check == days::FirstVisitCheck::TreatedBefore)
            return fail(title, QStringLiteral("[施術日]を確認してください。"), QString(),
                        QStringLiteral("[初療年月日]より以前の日付が選択されています。"));
        // ask stands second in the condition, so the box opens just when the days differ; a yes
        // goes on to the tally month.
        if (check == days::FirstVisitCheck::FirstDayDiffers
            && !ask(CheckMessage{message(stage, QStringLiteral("[初療年月日]と[初回施術日]が一致しません。よろしいですか？")), title,
                                 MsgIcon::Question, true})) {
            out.failure = answeredNo(stage, CheckWindow::Technique, QString());
            return out;
        }
    }

    {
        const QString title = QStringLiteral("集計月度　不正");
        const QString text = QStringLiteral("[集計月度]を確認してください。");
        const QString field = QStringLiteral("年");
        // A stored year or month past its box is no month to read.
        for (const auto &[shown, places] : {std::pair{t.集計年Shown, days::TallyYearPlaces},
                                            std::pair{t.集計月Shown, days::TallyMonthPlaces}}) {
            if (pastPlaces(shown, places))
                return fail(title, text, field, outOfRangeNote(shown));
        }
        // The tally month is stored as a western date: its era is left to the parse.
        const EraCheck &tally = t.集計月.check;
        if ((out.failure = eraRefusal(stage, tally, title, text, CheckWindow::Technique, field)))
            return out;
        // The day is set to 1 whatever was parsed, so that the value stands for a month.
        values.tallyMonth = QDate(tally.date.year(), tally.date.month(), 1);
        // Counted from the sheet's month, not from today. The checks on the tally month and on the
        // return tick both use this number.
        values.monthDifference = days::monthsAhead(current, tally.date);
        const days::TallyCheck check = days::checkTallyMonth(values.monthDifference);
        if (check == days::TallyCheck::Past)
            return fail(title, text, field, QStringLiteral("（過去月度に対しての設定はできません）"));
        // The text works out its last month from an 8 of its own: for April 2021 it names December
        // 2021. The limit itself is tested in checkTallyMonth, so a change to one needs the same
        // change to the other.
        if (check == days::TallyCheck::TooFarAhead)
            return fail(title, text, field,
                        QStringLiteral("設定できるのは８ヶ月間（") + eraText(current.addMonths(8), QStringLiteral("ggge年m月"))
                            + QStringLiteral("まで）です。"));
    }

    // Has to stay below the tally block, which sets monthDifference.
    if (days::returnToCurrentMonth(t.Chk_返戻, values.monthDifference))
        return fail(QStringLiteral("返戻チェック　不正"), QStringLiteral("[返戻チェック]を確認してください。"),
                    QStringLiteral("Chk_返戻"), QStringLiteral("（当月への返戻は行えません）"));

    // Applies to massage sheets from December 2020 on, the same month from which checkMainSheet
    // wants the limbs within the regions. The index counts from 0, hence the added 1 in the
    // message.
    if (sheet.main.massage() && isOnOrAfter(monthStart(sheet), RuleMonth::December2020)) {
        if (const std::optional<int> i = days::deformityWithoutMassage(t.days, dayCount))
            return fail(QStringLiteral("施術　不正"),
                        QStringLiteral("[変形徒手矯正術]を確認してください。（") + QString::number(*i + 1) + QStringLiteral("日）"),
                        QString(), QStringLiteral("※マッサージが選択されていません。"));
    }

    // Stops at the first day whose practitioner is not known to the sheet's names; later days come
    // up once that one is put right.
    for (int i = 0; i < dayCount; ++i) {
        if (!days::practitionerKnown(t.practitionerText[std::size_t(i)], sheet.PractitionerNames)) {
            fail(QStringLiteral("施術　不正"),
                 QStringLiteral("[施術者番号]を確認してください。（") + QString::number(i + 1) + QStringLiteral("日）"),
                 QStringLiteral("施術者番号"),
                 digitsNote(t.practitionerText[std::size_t(i)], days::PractitionerNumberPlaces));
            // The day in the failure is the index from 0, while the message counts from 1: an
            // index of 4 is shown as 5日.
            out.failure->day = i;
            return out;
        }
    }

    {
        // What follows concerns the consent period, so it carries the heading of stage 3 and a no
        // leads back to the illness window, although the failure is still one of stage 5.
        const QString heading = stageHeading(3);
        // Returns true for a yes. The callers test it after their own condition, so the box opens
        // just when that condition holds.
        auto consentQuestion = [&](const QString &text, const QString &period) {
            const QString box = heading + CrLf + CrLf + text + CrLf + QStringLiteral("このまま保存してもよろしいですか？") + CrLf
                                + period + CrLf + CrLf + QStringLiteral("[はい]で保存、[いいえ]で同意書・傷病等画面に戻ります。");
            return ask(CheckMessage{box, QStringLiteral("要加療期間　確認"), MsgIcon::Exclamation, true});
        };
        auto no = [&] {
            out.failure = answeredNo(stage, CheckWindow::Sick, QStringLiteral("同意加療期間_自年"));
            return out;
        };
        // An empty text means that no period was entered, and there is then no start to compare
        // with.
        if (!values.periodStart.isEmpty()) {
            const QDate start = QDate::fromString(values.periodStart, QStringLiteral("yyyy/MM/dd"));
            if (days::beforeConsentStart(current, start, values.firstTreatedDay)
                && !consentQuestion(QStringLiteral("施術日が [要加療期間]未満の日が選択されています。"),
                                    QStringLiteral("（要加療期間＝") + eraText(start, QStringLiteral("ggge年m月d日"))
                                        + QStringLiteral("より）")))
                return no();
        }
        // Without a treated day there is nothing that could lie beyond the period. With one, a
        // missing end is asked about as well, so a sheet with treatment and no period brings up
        // this question on each check.
        if (values.lastTreatedDay > 0) {
            const QString beyond = QStringLiteral("施術日が [要加療期間]を超えています。");
            if (!values.periodEnd.isEmpty()) {
                const QDate end = QDate::fromString(values.periodEnd, QStringLiteral("yyyy/MM/dd"));
                if (days::beyondConsentEnd(current, end, values.lastTreatedDay)
                    && !consentQuestion(beyond, QStringLiteral("（要加療期間＝")
                                                    + eraText(values.periodEndEra, QStringLiteral("ggge年m月d日"))
                                                    + QStringLiteral("まで）")))
                    return no();
            } else if (!consentQuestion(beyond, QStringLiteral("（要加療期間が設定されていません）"))) {
                return no();
            }
        }
    }

    // An issued report needs at least one treated day. This is a refusal and not a question, and
    // it leads to the tick in the illness window.
    if (sheet.illness.Chk_交付 && values.lastTreatedDay == 0) {
        // Built with 3 to get that stage's heading into the text.
        out.failure = refusal(3, QStringLiteral("交付日　不正"), QStringLiteral("[施術報告書 交付チェック]を確認してください。"),
                              CheckWindow::Sick, QStringLiteral("Chk_交付"), QStringLiteral("（施術が無い場合、交付できません）"));
        // Set back to 5 once the text is made, so that the failure counts for the stage that found
        // it.
        out.failure->stage = stage;
    }
    return out;
}

// Proposes the last treated day as the receipt's date. It returns a changed copy of the print
// options and leaves the sheet alone, so the caller decides what to do with it.
std::optional<SheetPrintOptions> receiptDefault(const SheetValue &sheet, int lastTreatedDay)
{
    const SheetPrintOptions &p = sheet.printOptions;
    const SheetReceipt &r = sheet.receipt;
    // One filled box of the three is enough to leave the date as it is, even if the other two are
    // blank. Without a treated day there is nothing to propose.
    if (lastTreatedDay == 0 || !r.年.isBlank() || !r.月.isBlank() || !r.日.isBlank())
        return std::nullopt;
    const QDate current = monthStart(sheet);
    SheetPrintOptions changed = p;
    // For a sheet of April 2021 whose last treated day is the 28th, the boxes get the sheet's
    // current era code, year 3, month 4 and day 28.
    changed.領収書（年号） = QString::number(sheet.CurrentEraCode);
    changed.領収書（年） = eraText(current, QStringLiteral("e"));
    changed.領収書（月） = QString::number(current.month());
    changed.領収書（日） = QString::number(lastTreatedDay);
    return changed;
}

// Tells whether the amount is one its box could not hold. A plain 0 is not a fault here:
// checkMainSheet refuses that with the same text but without quoting the value.
std::optional<BoxFault> welfareAmountFault(const SheetMain &m)
{
    if (m.まる福 == 0 || m.selfPay != WelfareSelfPay::Amount)
        return std::nullopt;
    // A stored amount that is no number (「５００」) reads as 0: it is named too.
    const QString shown = trimmedText(m.自己負担額Shown);
    // A zero written in digits, such as "0", is a number and passes; text that reads as zero
    // without being digits does not.
    const bool noNumber = !shown.isEmpty() && m.自己負担額.isZero() && !isAsciiDigits(shown);
    if (pastPlaces(m.自己負担額Shown, SheetMain::自己負担額Places) || m.自己負担額 < Money() || m.自己負担額.hasFraction()
        || noNumber)
        return BoxFault{QStringLiteral("自己負担額"), m.自己負担額Shown};
    return std::nullopt;
}

// With no page given, any unlisted code counts, including one whose box has no known column. With
// a page, such a code is passed over, because its page cannot be told. The first in the stored
// order is returned.
std::optional<BoxFault> unlistedCodeFault(const SheetMain &m, std::optional<CodedPage> page)
{
    for (const UnlistedCode &code : m.unlisted) {
        const CodedColumn *column = codedColumn(code.box);
        // Without a second region count the second chart holds nothing, a
        // stored tick neither: the save clears it, and no document prints it.
        if (column && column->secondChart && !hasSecondChart(m.kind, m.マッサージ部位数2.value_or(0)))
            continue;
        if (!page || (column && column->page == *page))
            return BoxFault{code.box, code.value};
    }
    return std::nullopt;
}

// Looks at named places of a sheet with a home visit and passes over the rest. The list is a copy,
// sorted so that the uppermost place is returned; checkVisitPlaces hands in one row at a time and
// so gets the answer for that row.
std::optional<BoxFault> placeFlagFault(const SheetMain &m, QList<VisitWorkRow> places)
{
    if (m.homeVisit != HomeVisit::Yes)
        return std::nullopt;
    sortByLine(places);
    for (const VisitWorkRow &r : places) {
        if (!r.前患家名.isEmpty() && !r.特別地域Unlisted.isEmpty())
            return BoxFault{QStringLiteral("特別地域FLG"), r.特別地域Unlisted, placeLine(r)};
    }
    return std::nullopt;
}

// The first control of the box's column is the one to go to. An unknown box, or a column without
// controls, gives an empty text.
QString unlistedCodeControl(const BoxFault &fault)
{
    const CodedColumn *column = codedColumn(fault.box);
    return column ? column->controls.value(0) : QString();
}

// Tests the boxes in the order era, year, month, day, amounts and returns the first fault. Boxes
// of the date may be left blank.
std::optional<BoxFault> receiptFault(const SheetPrintOptions &r)
{
    const QString year = trimmedText(r.領収書（年）);
    const QString month = trimmedText(r.領収書（月）);
    const QString day = trimmedText(r.領収書（日）);
    const auto fault = [](const char16_t *box, const QString &value) {
        return std::optional<BoxFault>(BoxFault{QString::fromUtf16(box), value});
    };
    // The era prints by its name: a code that names no era would print the
    // year without one.
    const QString eraCode = trimmedText(r.領収書（年号）);
    // No more than one digit is accepted, so a longer code gives no number, finds no era and is
    // named below.
    const std::optional<int> eraNo = boxNumber(eraCode, 1);
    const Era *era = eraNo ? eraByNumber(*eraNo) : nullptr;
    // A blank code and "0" both pass as no era. The day is then tested against 31, as there is no
    // year to find its month in.
    if (!eraCode.isEmpty() && eraCode != u'0' && !era)
        return fault(u"年号", eraCode);
    if (!year.isEmpty() && !boxNumber(year, ReceiptYearPlaces))
        return fault(u"年", year);
    const std::optional<int> monthNo = boxNumber(month, 2);
    if (!month.isEmpty() && (!monthNo || *monthNo < 1 || *monthNo > 12))
        return fault(u"月", month);
    if (!day.isEmpty()) {
        const std::optional<int> dayNo = boxNumber(day, 2);
        // With its era, year and month the day is one of that month's;
        // without them one of some month's.
        int last = 31;
        // The era's offset turns its year into a western one: year 3 of Reiwa and month 2 mean
        // February 2021, so the last day is 28 and 29 is refused. The year has passed its test
        // above, so toInt reads plain digits here.
        if (era && !year.isEmpty() && monthNo)
            last = QDate(era->offset + year.toInt(), *monthNo, 1).daysInMonth();
        if (!dayNo || *dayNo < 1 || *dayNo > last)
            return fault(u"日", day);
    }
    // An amount counts by its leading number (a text of none counts 0, and
    // "12円" 12): what it counts is refused when no box of six digits gives it.
    for (const auto &[box, text] : {std::pair{u"材料代", &r.領収書（材料代）}, std::pair{u"その他", &r.領収書（その他）}}) {
        // The limits apply to the number read, while the fault quotes the text as stored:
        // "1000000" is refused, "999999" passes.
        const Money amount = numberOf(*text);
        if (amount < Money() || amount.hasFraction() || amount > ReceiptAmountLimit)
            return fault(box, trimmedText(*text));
    }
    return std::nullopt;
}

// The parts come in a fixed order: the box to check, the place on a line of its own if there is
// one, then the value that is out of range.
QString boxFaultText(const BoxFault &fault)
{
    const QString check = fault.box == QStringLiteral("自己負担額")
                              ? WelfareAmountText
                              : QLatin1Char('[') + fault.box + QStringLiteral("]を確認してください。");
    return check + CrLf + (fault.where.isEmpty() ? QString() : fault.where + CrLf) + outOfRangeNote(fault.value);
}

// The receipt's boxes share one title, and another box gives its own name. The match is on the
// text in box, so a name changed in receiptFault or receiptTextFault has to change in this list
// too.
QString boxFaultTitle(const BoxFault &fault)
{
    static const QStringList receiptBoxes = {QStringLiteral("年号"),   QStringLiteral("年"),     QStringLiteral("月"),
                                             QStringLiteral("日"),     QStringLiteral("材料代"), QStringLiteral("その他"),
                                             QStringLiteral("その他名"), QStringLiteral("備考")};
    if (fault.box == QStringLiteral("自己負担額"))
        return WelfareAmountTitle;
    // A box of the sheet's own (a date's era, the welfare kind) is named in
    // the title as in the text.
    return receiptBoxes.contains(fault.box) ? QStringLiteral("領収書　不正") : fault.box + QStringLiteral("　不正");
}

// Measures the trimmed text in bytes, so full-width characters fill the box sooner than plain
// ones, and quotes that same trimmed text.
std::optional<BoxFault> receiptTextFault(const SheetPrintOptions &r)
{
    for (const auto &[box, text, bytes] : {std::tuple{u"その他名", &r.領収書（その他名）, SheetPrintOptions::その他名Bytes},
                                           std::tuple{u"備考", &r.領収書（備考）, SheetPrintOptions::備考Bytes}}) {
        if (AnsiByteLength(trimmedText(*text)) > bytes)
            return BoxFault{QString::fromUtf16(box), trimmedText(*text)};
    }
    return std::nullopt;
}

// Takes numbers and dates first, then the lengths of the texts, then the stored flags of the print
// page. A later search runs just when the earlier ones found nothing.
StageOutcome checkReceipt(const SheetValue &sheet)
{
    std::optional<BoxFault> fault = receiptFault(sheet.printOptions);
    if (!fault)
        fault = receiptTextFault(sheet.printOptions);
    // The print window's flags: a stored one its boxes show unticked would be saved 0.
    if (!fault)
        fault = unlistedCodeFault(sheet.main, CodedPage::Print);
    if (!fault)
        return {};
    const QString text = QStringLiteral("【領収書】") + CrLf + CrLf + boxFaultText(*fault);
    // Filed under stage 5, but with the receipt's own heading in place of the one stageHeading
    // gives. The field stays empty, so the main window alone is named.
    return {CheckFailure{5, CheckMessage{text, boxFaultTitle(*fault), MsgIcon::Critical, false}, CheckWindow::Main, QString()},
            {}};
}

// Changes the sheet as the checks decided. It tests nothing itself, so it belongs after the stages
// have passed.
void applyEffects(SheetValue &sheet, const CheckEffects &effects)
{
    SheetMain &m = sheet.main;
    if (effects.clearAcupuncture) {
        // Below the 1 that checkMainSheet asks for, so a sheet turned back to acupuncture has to
        // have its content chosen again.
        m.鍼灸施術内容 = -1;
        m.鍼灸施術内容CD = 0;
        m.Chk_電気針 = m.Chk_電気温灸器 = m.Chk_電気光線器具 = false;
    }
    if (effects.clearMassage) {
        // Both counts become unset and not 0, which checkMainSheet tells apart when it asks
        // whether a count was chosen. The limbs and the hot compress go with them, as they belong
        // to massage.
        m.マッサージ部位数.reset();
        m.マッサージ部位数2.reset();
        m.hot = HotCompress::Without;
        m.変形徒手 = {};
    }
    if (effects.untickFirstFee)
        sheet.technique.Chk_初検料 = false;
}

} // namespace kb::sheet
