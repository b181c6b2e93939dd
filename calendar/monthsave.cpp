/*
 * Decides whether a month may be saved and then writes it. runSaveChecks goes through its checks
 * in a fixed order and stops at the first refusal or declined question, returning where the focus
 * belongs; only a full pass carries the tally month and submission count. saveMonthRows needs that
 * passed result, and replaces the patient's day rows and updates the sheet's main row in one
 * transaction, so that either all of it is stored or none.
 */
#include "calendar/monthsave.h"

#include "common/eradate.h"
#include "common/storedentry.h"
#include "common/rulemonths.h"
#include "platform/messageservice.h"
#include "storedsheet/days/daychecks.h"
#include "storedsheet/save/sheetdigest.h"
#include "storedsheet/save/sheetsave.h"

#include <QRegularExpression>

namespace kb::calendar {

namespace {

const QString CrLf = QStringLiteral("\r\n");

days::TreatedSpan treatedSpan(const MonthSaveInput &in) { return days::treatedSpan(in.cells, int(in.cells.size())); }

// Shows the box at once and returns a result whose passed flag was not set, so a check can end
// with a single return. The day index stays -1 where the refusal concerns no particular day.
SaveCheckResult fail(const QString &text, const QString &title, SaveFocus focus, int dayIndex = -1)
{
    MessageService::show(text, title, MsgIcon::Critical, MsgButtons::Ok, 1);
    SaveCheckResult r;
    r.focus = focus;
    r.dayIndex = dayIndex;
    return r;
}

// A Yes/No question with No preselected; true for Yes.
bool confirm(const QString &text, const QString &title, MsgIcon icon)
{
    return MessageService::show(text, title, icon, MsgButtons::YesNo, 2) == MsgResult::Yes;
}

QString consentQuestion(const QString &first, const QString &period)
{
    return first + CrLf + QStringLiteral("このまま保存してもよろしいですか？") + CrLf + period + CrLf + CrLf
           + QStringLiteral("[はい]で保存、[いいえ]で戻ります。");
}

const QString ConsentTitle = QStringLiteral("要加療期間　確認");
const QString TallyTitle = QStringLiteral("集計月度　不正");
const QString TallyText = QStringLiteral("[集計月度]を確認してください。");

// A field's check with the note naming the stored value under it; the check
// alone where the note is "" (the box holds what a person could type).
QString withNote(const QString &check, const QString &note)
{
    return note.isEmpty() ? check : check + CrLf + note;
}

// A field's check with the stored value a digit box holds and a person
// could not have typed there (past its places, a full-width digit) named.
QString withDigitsNote(const QString &check, const QString &text, int places)
{
    return withNote(check, digitsNote(text, places));
}

} // namespace

// The pattern admits one to three ASCII digits and nothing else, so blanks, signs and full-width
// digits give nullopt and toInt cannot overflow. The permitted range is then left to
// validSubmissionCount.
std::optional<int> submissionCount(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int n = text.toInt();
    if (!days::validSubmissionCount(n))
        return std::nullopt;
    return n;
}

SaveCheckResult runSaveChecks(const MonthSaveInput &in)
{
    // 1. Submission count.
    const std::optional<int> count = submissionCount(in.header.提出回数);
    if (!count)
        return fail(withNote(QStringLiteral("[提出回数]を確認してください。"),
                             digitsNote(in.header.提出回数, days::SubmissionCountPlaces)),
                    QStringLiteral("提出回数　不正"), SaveFocus::提出回数);

    // A day's stored code no choice of its box stands for is named until a choice is made in that box.
    if (const std::optional<days::UnlistedDayCode> code = days::unlistedDayCode(in.cells, int(in.cells.size()))) {
        // The box is shown by fail; the control within the day is added afterwards because fail
        // only takes the day's index.
        SaveCheckResult r = fail(code->text(), code->title(), SaveFocus::DayBox, code->day);
        r.dayBox = code->control();
        return r;
    }

    // Both ends are day numbers counted from 1, and 0 means that the month has no treated day. The
    // consent and report checks below rely on that 0.
    const days::TreatedSpan span = treatedSpan(in);
    const int first = span.first;
    const int last = span.last;
    const QString dayTitle = QStringLiteral("施術日　不正");

    // 2. First treated day against a first visit in this month.
    const QDate firstVisit = in.sheet.firstVisit;
    {
        const days::FirstVisitCheck check = days::checkFirstVisit(firstVisit, in.currentMonth, first);
        if (check == days::FirstVisitCheck::TreatedBefore)
            return fail(QStringLiteral("[施術日]を確認してください。") + CrLf
                            + QStringLiteral("[初療年月日]より以前の日付が選択されています。"),
                        dayTitle, SaveFocus::FirstMark);
        if (check == days::FirstVisitCheck::FirstDayDiffers
            && !confirm(QStringLiteral("[初療年月日]と[初回施術日]が一致しません。よろしいですか？"), dayTitle,
                        MsgIcon::Question)) {
            // Built by hand instead of through fail, since the question has already been shown and
            // a second box would follow it.
            SaveCheckResult r;
            r.focus = SaveFocus::FirstMark;
            return r;
        }
    }

    // 3. Tally month; a stored year or month past its box is no month to read.
    for (const auto &[text, places] : {std::pair{in.header.年, days::TallyYearPlaces},
                                       std::pair{in.header.月, days::TallyMonthPlaces}}) {
        // Runs before the trimming and number conversion below, so that a value too long for its
        // box is named as stored. A bad month also sends the focus to the year field.
        if (!digitsNote(text, places).isEmpty())
            return fail(withDigitsNote(TallyText, text, places), TallyTitle, SaveFocus::年);
    }
    // The flag is reused: it first tells whether the year is a number, then whether the month is.
    // Text that is no number is passed on trimmed, for the date test to judge.
    bool ok = false;
    const int year = in.header.年.trimmed().toInt(&ok);
    const QString yearText = ok ? QString::number(year) : in.header.年.trimmed();
    const int monthNumber = in.header.月.trimmed().toInt(&ok);
    const QString monthText =
        ok ? QStringLiteral("%1").arg(monthNumber, 2, 10, QLatin1Char('0')) : in.header.月.trimmed();
    // Builds the first day of the month as an era date: era 令和, year " 6" and month "4" give
    // "令和6/04/01".
    const QString tallyText = in.header.era + yearText + QLatin1Char('/') + monthText + QStringLiteral("/01");
    // The era is tested separately, because without it the text would be just "6/04/01", with
    // nothing to say which era the year belongs to.
    if (in.header.era.isEmpty() || !IsEraDate(tallyText))
        return fail(TallyText, TallyTitle, SaveFocus::年);
    // A text that passed the test above can still yield no date here; the message then points to
    // the era instead of the digits.
    const std::optional<QDate> tally = ParseEraDate(tallyText, true);
    if (!tally)
        return fail(TallyText + CrLf + QStringLiteral("（元号を確認してください）"), TallyTitle, SaveFocus::年);
    // Fixed to day 1, the form in which the month is compared here and later stored.
    const QDate tallyMonth(tally->year(), tally->month(), 1);
    // The distance in months from the current month to the tally month serves both the range check
    // and the return check below.
    const int m = days::monthsAhead(in.currentMonth, tallyMonth);
    const days::TallyCheck tallyCheck = days::checkTallyMonth(m);
    if (tallyCheck == days::TallyCheck::Past)
        return fail(TallyText + CrLf + QStringLiteral("（過去月度に対しての設定はできません）"), TallyTitle,
                    SaveFocus::年);
    // The message names the last month allowed, eight after the current one: for a current month
    // of April it shows December.
    if (tallyCheck == days::TallyCheck::TooFarAhead)
        return fail(TallyText + CrLf + QStringLiteral("設定できるのは８ヶ月間（")
                        + FormatEra(in.currentMonth.addMonths(8), QStringLiteral("ggge年m月")).value_or(QString())
                        + QStringLiteral("まで）です。"),
                    TallyTitle, SaveFocus::年);

    // 4. No return to the current month.
    if (days::returnToCurrentMonth(in.header.返戻, m))
        return fail(QStringLiteral("[返戻チェック]を確認してください。") + CrLf
                        + QStringLiteral("（当月への返戻は行えません）"),
                    QStringLiteral("返戻チェック　不正"), SaveFocus::Chk_返戻);

    const QString treatmentTitle = QStringLiteral("施術　不正");
    // 5. Deformity correction only with massage, from December 2020 on.
    if (in.sheet.massage() && isOnOrAfter(in.currentMonth, RuleMonth::December2020)) {
        // The rule returns an index from 0, while the message shows the day from 1: index 4 reads
        // as （5日）, and 4 is what goes into the result for the focus.
        if (const std::optional<int> i = days::deformityWithoutMassage(in.cells, int(in.cells.size())))
            return fail(QStringLiteral("[変形徒手矯正術]を確認してください。（%1日）").arg(*i + 1) + CrLf
                            + QStringLiteral("※マッサージが選択されていません。"),
                        treatmentTitle, SaveFocus::施術A, *i);
    }

    // 6. Practitioner numbers: 9, or a number whose practitioner is named.
    for (int i = 0; i < in.cells.size(); ++i) {
        // Every cell of the month is tested, not only the treated ones, and the first one refused
        // ends the check.
        if (!days::practitionerKnown(in.cells[i].施術者番号, in.practitionerNames))
            return fail(withDigitsNote(QStringLiteral("[施術者番号]を確認してください。（%1日）").arg(i + 1),
                                       in.cells[i].施術者番号, days::PractitionerNumberPlaces),
                        treatmentTitle, SaveFocus::施術者番号, i);
    }

    // Shared by the consent questions below: a No leads back to the first mark with no further
    // box.
    SaveCheckResult back;
    back.focus = SaveFocus::FirstMark;
    // 7. Consent period, start.
    const QDate &from = in.sheet.consentFrom;
    // The question is asked only when the rule applies, as the && skips confirm otherwise. A Yes
    // goes on to the next check.
    if (days::beforeConsentStart(in.currentMonth, from, first)
        && !confirm(consentQuestion(QStringLiteral("施術日が [要加療期間]未満の日が選択されています。"),
                                    QStringLiteral("（要加療期間＝")
                                        + FormatEra(from, QStringLiteral("ggge年m月d日")).value_or(QString())
                                        + QStringLiteral("より）")),
                    ConsentTitle, MsgIcon::Exclamation))
        return back;

    // 8. Consent period, end.
    if (last > 0) {
        // With no treated day the end check is skipped entirely. With one, a missing end date
        // always raises the question, while a valid date does so only if the last treated day lies
        // beyond it.
        const QString over = QStringLiteral("施術日が[要加療期間]を超えています。");
        const QDate &to = in.sheet.consentTo;
        if (to.isValid()) {
            if (days::beyondConsentEnd(in.currentMonth, to, last)
                && !confirm(consentQuestion(over, QStringLiteral("（要加療期間＝")
                                                      + FormatEra(to, QStringLiteral("ggge年m月d日")).value_or(QString())
                                                      + QStringLiteral("）")),
                            ConsentTitle, MsgIcon::Exclamation))
                return back;
        } else if (!confirm(consentQuestion(over, QStringLiteral("（要加療期間が設定されていません）")), ConsentTitle,
                            MsgIcon::Exclamation)) {
            return back;
        }
    }

    // 9. An issued treatment report needs a treated day.
    if (in.sheet.reportIssued && first == 0)
        return fail(QStringLiteral("[施術報告書]が交付されているため、施術無しの登録はできません。") + CrLf
                        + QStringLiteral("先に「交付無し」に設定してください"),
                    QStringLiteral("交付日　不正"), SaveFocus::FirstMark);

    // Reached only when no check refused and each question asked was answered Yes. The save writes
    // this month and count as they stand, without testing them again.
    SaveCheckResult r;
    r.passed = true;
    r.tallyMonth = tallyMonth;
    r.count = *count;
    return r;
}

// Takes the last treated day of the month as the receipt date: treated days 3, 10 and 24 in April
// 2024 give year "6", month "4" and day "24". A month with no treated day returns the fields as
// constructed.
ReceiptDate receiptDateOf(const MonthSaveInput &in)
{
    ReceiptDate r;
    const int last = treatedSpan(in).last;
    if (last == 0)
        return r;
    // The way through a number drops any leading zero; if the era year cannot be formatted, the
    // result is "0".
    r.year = QString::number(FormatEra(in.currentMonth, QStringLiteral("e")).value_or(QString()).toInt());
    r.month = QString::number(in.currentMonth.month());
    r.day = QString::number(last);
    return r;
}

// Shared by the two places in saveMonthRows that can find the sheet deleted: the comparison before
// the writes and the update that matches no row.
QString sheetGoneText() { return QStringLiteral("この受療者票は登録されていません（削除された可能性があります）。"); }

QString checkingStatusText() { return QStringLiteral("※※　来院暦チェック中  ※※"); }
QString insertingStatusText() { return QStringLiteral("※※　施術データ 登録中  ※※"); }
QString updatingStatusText() { return QStringLiteral("※※　一括出力フラグ 登録中  ※※"); }

// Returns an empty string on success and otherwise the text to show. changedElsewhere may be null;
// it is set to true only when the sheet still exists but differs from the loaded one, and is never
// reset here, so the caller must start it at false.
QString saveMonthRows(Database &month, const MonthSaveInput &in, const SaveCheckResult &checked,
                      const MonthSaveTarget &target, const std::function<void(const QString &)> &status,
                      bool *changedElsewhere)
{
    // The callback is optional, and calling an empty std::function would throw.
    auto show = [&status](const QString &text) {
        if (status)
            status(text);
    };
    const ReceiptDate receipt = receiptDateOf(in);
    const QString id = in.patientId.trimmed();
    try {
        WriteTransaction tx(month);
        // Set while the transaction is open and cleared before each rollback or commit. The inner
        // catch reads it to roll back only if that has not been done and no commit was begun.
        InTransaction = true;
        try {
            // Compared inside the transaction and before the first delete, so a sheet altered
            // since the load is refused before any of its rows are touched.
            if (sheet::storedSheetChanged(month, id, in.loadedDigest)) {
                InTransaction = false;
                tx.rollback();
                // The comparison alone does not tell a deleted sheet from an altered one, so the
                // main row is looked up to choose the message.
                const bool gone = !month.scalar(QStringLiteral("SELECT 1 FROM \"E_受療者票\" WHERE 患者ID=?"), id);
                if (gone)
                    return sheetGoneText();
                if (changedElsewhere)
                    *changedElsewhere = true;
                return sheet::changedElsewhereText();
            }
            show(sheet::clearingStatusText());
            // The stored rows are replaced, not merged, so both deletes have to precede the
            // insert; run later, they would remove the new rows as well.
            month.exec(QStringLiteral("DELETE FROM \"E_受療者票（施術）\" WHERE 患者ID=?"), id);
            month.exec(QStringLiteral("DELETE FROM \"E_受療者票（往療順）\" WHERE 患者ID=?"), id);
            show(insertingStatusText());
            sheet::insertDayRows(month, sheet::buildDayRows(in.patientId, in.cells, in.wIndex));
            show(updatingStatusText());
            // The number of rows updated is kept because it is the last proof that the sheet's
            // main row still exists.
            const int changed = month.exec(
                QStringLiteral("UPDATE \"E_受療者票\" SET 機関ID=?, 集計月度=?, レセプト回数=?, 返戻FLG=?, "
                               "初検料FLG=?, 一括出力FLG=?, \"領収書（年号）\"=?, \"領収書（年）\"=?, "
                               "\"領収書（月）\"=?, \"領収書（日）\"=? WHERE 患者ID=?"),
                target.institutionId, checked.tallyMonth, checked.count, in.header.返戻 ? 1 : 0,
                in.header.初検料なし ? 1 : 0, in.header.一括出力 ? 1 : 0, target.eraCode, receipt.year,
                receipt.month, receipt.day, in.patientId);
            if (changed == 0) {
                // The sheet was deleted meanwhile: keep no orphan calendar rows.
                InTransaction = false;
                // Also brings back the rows deleted above, along with dropping the ones just
                // inserted.
                tx.rollback();
                return sheetGoneText();
            }
            InTransaction = false;
            tx.commit();
        } catch (const DbError &) {
            // A commit that throws finds the flag already cleared, so no rollback is called from
            // here. The error goes on to the outer catch, which also receives a failure to open
            // the transaction.
            if (InTransaction) {
                InTransaction = false;
                tx.rollback();
            }
            throw;
        }
    } catch (const DbError &e) {
        InTransaction = false;
        // Nothing of the save is under way any more.
        show(QString());
        // An empty string would mean success to the caller, so an error without a message gets a
        // general text.
        return e.message().isEmpty() ? QStringLiteral("データベースエラー") : e.message();
    }
    // The status text stays as last shown; within this function only the database error path
    // clears it.
    return {};
}

} // namespace kb::calendar
