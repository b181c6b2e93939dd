#pragma once

#include "report/reporttemplate.h"

#include <QList>
#include <QRectF>

#include <optional>
#include <utility>
#include <vector>

namespace kb {

// How the texts of one template band give way to each other (the address
// given a whole row ends where the phone number begins). Which texts can take
// a text's room, and where each would cut its box, follows from the template
// alone: it is worked out once per band, and a page only says which of its
// texts print and where their ink falls.
//
// A text is a slot: one repeat of a text, field or formula element. Boxes are
// in mm from the band's top left corner on the left margin.
class BandRoom
{
public:
    BandRoom() = default;
    explicit BandRoom(const ReportBand &band);

    // The slot of the `repeat`-th text of element `element` (an index into
    // the band's elements); -1 for an element that shows no text.
    int slot(qsizetype element, int repeat) const
    {
        const int first = m_firstSlot.value(element, -1);
        return first < 0 ? -1 : first + repeat;
    }
    int slotCount() const { return int(m_slots.size()); }
    // The element (an index into the band's elements) and the repeat of a slot.
    std::pair<qsizetype, int> element(int slot) const { return {m_slots[slot].element, m_slots[slot].repeat}; }

    // Where the printed texts of a band placed on a page stand: `printed`
    // holds a flag for every slot, and `ink(slot)` gives the box (mm) a
    // printed text's ink fills when it is drawn in its own box. `room` is set,
    // for each slot, to the part of its box it is drawn in when it gives way,
    // and to nothing when it stands in its own box.
    //
    // A text gives way only when its ink would run into the room the texts
    // printed beside it take: a text that fits in what they leave it prints
    // exactly where its box puts it.
    template<typename Printed, typename Ink>
    void place(const Printed &printed, Ink &&ink, std::vector<std::optional<QRectF>> &room) const
    {
        room.assign(m_slots.size(), std::nullopt);
        for (int s : m_cutSlots) {
            if (!printed[s])
                continue;
            if (const std::optional<QRectF> free = freeBox(s, printed); free && !holds(*free, ink(s)))
                room[s] = free;
        }
    }

    // The part of the slot's box that the texts printed beside it leave it,
    // or nothing when none of them takes any of it.
    template<typename Printed>
    std::optional<QRectF> freeBox(int slot, const Printed &printed) const
    {
        const Slot &s = m_slots[slot];
        QRectF free = s.box;
        bool cut = false;
        for (const Cut &c : s.cuts) {
            if (printed[c.by]) {
                apply(free, c);
                cut = true;
            }
        }
        return cut ? finish(s, free) : std::nullopt;
    }

private:
    // Where a text that prints cuts the box of another: the side of the box
    // that moves and the place it moves to (the cut only ever makes a box
    // smaller, so cuts apply in any order).
    struct Cut
    {
        enum class Side { Left, Right, Top, Bottom };
        int by = -1; // the slot that takes the room
        Side side = Side::Right;
        double at = 0;
    };
    struct Slot
    {
        QRectF box;
        qsizetype element = -1;
        int repeat = 0;
        bool centred = false;
        bool keepsBox = false; // digit boxes and marks: no text takes their room
        QList<Cut> cuts;
    };
    static bool meet(const QRectF &a, const QRectF &b);
    static bool holds(const QRectF &room, const QRectF &ink);
    static std::optional<Cut> cutBy(const QRectF &own, const QRectF &other);
    static void apply(QRectF &free, const Cut &c);
    static std::optional<QRectF> finish(const Slot &s, QRectF free);

    QList<int> m_firstSlot; // per element of the band; -1: no text
    QList<Slot> m_slots;
    std::vector<int> m_cutSlots; // the slots some other text can take room from
};

} // namespace kb
