#pragma once

// Colours of the day cells (&HBBGGRR), one set for both calendars. Values
// with the high bit set are the palette's system colours.
namespace kb::days::colours {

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

// The day numbers of Sunday and Saturday; other days use the window text.
inline constexpr unsigned SundayNumber = 0xC0;
inline constexpr unsigned SaturdayNumber = 0xC00000;
// The weekday headings: back colours (Sunday, Saturday, the rest) and text.
inline constexpr unsigned SundayHeading = 0x80;
inline constexpr unsigned SaturdayHeading = 0x800000;
inline constexpr unsigned WeekdayHeading = 0x404040;
inline constexpr unsigned HeadingText = 0xFFFFFF;

} // namespace kb::days::colours
