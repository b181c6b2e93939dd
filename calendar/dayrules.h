#pragma once

#include "calendar/sheetloader.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kb::calendar {

// Colours of the day cells (&HBBGGRR). System colours are their own values.
namespace colours {
inline constexpr unsigned Unticked = 0x404040;      // HK施術色 fore
inline constexpr unsigned ButtonFace = 0x8000000F;  // HK施術色 back, created marks
inline constexpr unsigned WindowBack = 0x80000005;  // a day an untick has emptied
inline constexpr unsigned ButtonText = 0x80000012;  // a ticked visit box
inline constexpr unsigned MarkA = 0x8000;           // HK施術A色
inline constexpr unsigned MarkB = 0x40C0;           // HK施術B色
inline constexpr unsigned MarkC = 0x800080;         // HK施術C色
inline constexpr unsigned Treated = 0x90EE90;
inline constexpr unsigned TreatedWithPlace = 0x8CE6F0;
inline constexpr unsigned LoadedTreated = 0xC0FFC0;
inline constexpr unsigned LoadedWithPlace = 0xC0FFFF;
inline constexpr unsigned Cleared = 0xFFFFFF;
inline constexpr unsigned FirstVisit = 0xC000C0;
inline constexpr unsigned FlagOn = 0xC0;
inline constexpr unsigned FlagOff = 0x800000;
inline constexpr unsigned VisitGroup[4] = {0xFFFF80, 0xD1CE00, 0xFFBF00, 0xFF901E}; // HK訪問色1..4
} // namespace colours

// The sheet's settings as the day handlers read them from the hidden labels.
struct SheetTraits
{
    bool massage = true;      // db施術別 "0"
    QString parts1;           // dbマ部位数1
    QString parts2;           // dbマ部位数2; empty: no second set
    bool homeVisits = false;  // db往療 "1"
    bool staffNumbers = false; // HasVisitPractitioners
    bool secondSet() const { return !parts2.isEmpty(); }
};

// How a stored day shows after the load.
struct LoadedDay
{
    bool treated = false;
    bool markA = false, markB = false, markC = false;
    QString 施術FLG = QStringLiteral("0");
    QString captionA;         // empty: the mark keeps its caption
    unsigned dayBack = colours::Cleared;
    bool placeVisible = false;
    int placeIndex = -1;      // item of the place list; -1 none
    bool visitVisible = false;
    bool visitTicked = false;
    QString visitCaption = QStringLiteral("訪問");
    unsigned visitBack = colours::ButtonFace;
    bool numberVisible = false;
    QString numberText;
};

// The day rules of a load: `placeItems` are the items of the day's place
// list (item 0 the clinic), `places` the table they stand for.
LoadedDay loadedDay(const StoredDay &day, const SheetTraits &traits, const QStringList &placeItems,
                    const VisitPlaceTable &places);

// One step of the massage cycle of the first mark.
struct MassageStep
{
    bool ticked = false;
    QString caption; // "マ" or the region count in full-width digits
    QString 施術FLG;
};
MassageStep massageCycle(const QString &flgBefore, const SheetTraits &traits);

// The caption of the first mark for a massage day value ("1"/"2") with a
// second set of regions; "マ" otherwise.
QString massageCaption(const QString &flg, const SheetTraits &traits);

// One step of a visit box's cycle: 訪問 → 訪１ → 訪２ → 訪３ → 訪４ → 訪問.
struct VisitStep
{
    QString caption;
    unsigned back = colours::ButtonFace;
    bool ticked = false;
};
VisitStep visitCycle(const QString &captionBefore);
// The caption and colour of visit group 1..4; other values give 訪問, off.
VisitStep visitGroupLook(int group);

// The recount: every treated home-visit day's chosen place text counts one
// visit for the first entry with that name among entries 0..lastEntry (every
// place of the list). Counts of the other entries are set to 0.
void countVisits(VisitPlaceTable &places, const QStringList &chosenPlaces, int lastEntry);

// Rows of the home-visit grid: for each entry 0..lastEntry with visits, the
// cells running number, row number, name, address, distance "0.0" and count.
QList<QStringList> visitGridRows(const VisitPlaceTable &places, int lastEntry);

} // namespace kb::calendar
