#pragma once

#include "platform/messageservice.h"
#include "storedsheet/save/consentperiod.h"
#include "storedsheet/save/sheetsnapshot.h"
#include "storedsheet/sheetvalue.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

// The five check stages of a sheet save, without widgets. Each stage reads the
// typed sheet (sheetvalue.h) and returns the first refusal (or the
// question answered No) with the window and field at fault, and the changes it
// makes to the screen whatever follows. The caller shows the boxes, applies
// the changes and takes the user to the field.
namespace kb::sheet {

// The window that holds a failing field.
enum class CheckWindow { Main, Technique, Sick, Insurance };

// A box of a check: a refusal (critical icon, OK) or a question (Yes/No, No
// the default).
struct CheckMessage
{
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::Critical;
    bool question = false;
};

// Asks a question; true for Yes.
using CheckAsker = std::function<bool(const CheckMessage &)>;

struct CheckFailure
{
    int stage = 0;                // 1-5
    std::optional<CheckMessage> box;  // none: a question answered No
    CheckWindow window = CheckWindow::Main;
    QString field;                // objectName of the field to focus; empty: none
    int day = -1;                 // with a day's field (施術者番号, 施術C_2): the day index (day - 1)
};

// What the stages change on the screen, also when a later check fails.
struct CheckEffects
{
    bool clearAcupuncture = false; // 鍼灸施術内容 unselected, the three devices unticked
    bool clearMassage = false;     // both region counts unselected, 温罨なし, the limbs unticked
    bool untickFirstFee = false;   // the calendar page's Chk_初検料
};

// The values one stage works out for later ones and for the save.
struct CheckedValues
{
    qint64 age = 0;
    QString firstVisit;   // "yyyy/MM/dd"
    QString periodStart;  // "yyyy/MM/dd", empty when not entered
    QString periodEnd;    // "yyyy/MM/dd", empty when not entered
    QString periodEndEra; // the end as composed (令和6/10/31)
    QDate tallyMonth;     // the first day of the tally month
    int monthDifference = 0;
    int firstTreatedDay = 0;
    int lastTreatedDay = 0;
};

struct StageOutcome
{
    std::optional<CheckFailure> failure;
    CheckEffects effects;
};

// The progress text and the message heading of a stage (1-5).
QString stageStatusText(int stage);
QString stageHeading(int stage);

// The era-date check: the fields composed (era, year, "/", month, "/", day),
// the composed text, and the western date when it is one inside its era. A
// date without an era is no date: the bare year would read as a western one.
EraCheck checkEraDate(const EraDateFields &fields, bool eraRequired = true);

// The limit a home-visit place's distance lies beyond, 最大距離 before the
// clinic's distance, as the distance boxes and the save hold a place to them.
enum class DistanceLimit { None, MaxDistance, Clinic };
DistanceLimit distanceLimitPassed(Distance place, Distance clinic, std::optional<int> maxKm);
// The messages of the two limits; the first has 最大距離 on a second line.
QString maxDistanceText(int maxKm);
QString clinicDistanceText();
// The message of a text brought into a distance box that is no distance.
QString distanceNotANumberText();
// Whether a line of W_往療 holds a place: any of its ID, name, address and distance.
bool holdsPlace(const VisitWorkRow &r);
// The places of W_往療 beyond a limit, each named with its line, in one text
// for the sheet as loaded: a paragraph per limit passed, in 行 order, the
// clinic (ClinicPlaceName) first when it lies beyond 最大距離; lines that hold no
// place are left out. Empty when the clinic and every place lie within.
QString placesBeyondLimitsText(QList<VisitWorkRow> rows, Distance clinic, std::optional<int> maxKm);

// Stage 1, the home-visit places of W_往療 (every row of sheet.visitRows).
StageOutcome checkVisitPlaces(const SheetValue &sheet);
// Stage 2, the main window; sets the age.
StageOutcome checkMainSheet(const SheetValue &sheet, CheckedValues &values);
// Stage 3, the illness page; sets the first visit and the consent period.
StageOutcome checkIllness(const SheetValue &sheet, CheckedValues &values, const CheckAsker &ask);
// Stage 4, the card page and the body chart.
StageOutcome checkCard(const SheetValue &sheet);
// Stage 5 up to its place check (which needs the calendar page itself): the
// submission count, first visit, tally month, returned claim, deformity,
// practitioners, consent period and report issue. Sets the tally month and the
// treated days.
StageOutcome checkCalendar(const SheetValue &sheet, CheckedValues &values, const CheckAsker &ask);

// The receipt date a save fills in when the month has a treated day and the
// receipt's year, month and day are all blank; nullopt leaves it as it is.
std::optional<SheetPrintOptions> receiptDefault(const SheetValue &sheet, int lastTreatedDay);

// A box whose value no document can take as it stands, with its text as the
// box shows it.
struct BoxFault
{
    QString box;   // the box as its caption names it: 材料代, 自己負担額
    QString value; // its text
    QString where; // the line of a box of several, after the check: a place's "家1 （3行目）"
};

// The まる福 amount the sheet charges (a welfare kind chosen, 負担額 ticked)
// when it is no amount a person gives its box: longer than its four places,
// below zero or with a fraction (a database written elsewhere). nullopt when
// it is one, or when the sheet charges none.
std::optional<BoxFault> welfareAmountFault(const SheetMain &main);
// The first named home-visit place, in 行 order, whose stored 特別地域FLG its
// box does not stand for (VisitWorkRow::特別地域Unlisted), named with the
// place: the fee of a special area goes by 1 alone, so a save or a print would
// take any other for none. nullopt without home visits, whose places charge
// nothing and whose boxes a person cannot click: kept as stored then.
std::optional<BoxFault> placeFlagFault(const SheetMain &main, QList<VisitWorkRow> places);
// The first stored code of the main row that no choice of its box stands for
// (SheetMain::unlisted: 性別 3, まる福種別 9), which a save would store and a
// print charge and print as the choice its box shows: the prints and the save
// refuse it, named by its box, until a choice is made in its box. With `page`
// only the codes of that window's boxes; nullopt when there is none.
std::optional<BoxFault> unlistedCodeFault(const SheetMain &main, std::optional<CodedPage> page = std::nullopt);
// The control a refusal of the fault focuses: the first of its column's boxes.
QString unlistedCodeControl(const BoxFault &fault);
// The first receipt box of the print window, in tab order, whose value the
// receipt cannot print as it stands: an era code that names no era (0 or
// blank is none), a year past its two digits, a month
// other than 1 to 12, a day that its month does not have, an amount (材料代,
// その他) whose leading number is below zero, has a fraction or passes the
// box's six digits (a text that is no number counts 0 and passes). Blank
// boxes pass. nullopt when every box holds what it can take.
std::optional<BoxFault> receiptFault(const SheetPrintOptions &receipt);
// The first of the receipt's texts (その他名, 備考) that holds more than its
// box in the print window takes from a person (a value stored elsewhere),
// with its text; nullopt when both fit.
std::optional<BoxFault> receiptTextFault(const SheetPrintOptions &receipt);
// The refusal of such a box: "[材料代]を確認してください。" and the line that
// names its value; a まる福 amount under its own check's text.
QString boxFaultText(const BoxFault &fault);
// The title of its refusal: the まる福 amount's check's own, the receipt's
// for a box of the receipt, else the box's ("まる福種別　不正").
QString boxFaultTitle(const BoxFault &fault);

// After stage 5, the receipt boxes the print window keeps for the sheet
// (sheet.printOptions): the first that holds a value the receipt cannot print
// as it stands, or a text past what its box takes, is refused, named with its
// value, on the main window (the print window is not open while the sheet is
// saved).
StageOutcome checkReceipt(const SheetValue &sheet);

// The stage-2 clearing applied to the sheet as the screen gets it.
void applyEffects(SheetValue &sheet, const CheckEffects &effects);

} // namespace kb::sheet
