#include "report/bandroom.h"

#include <algorithm>
#include <numeric>

namespace kb {

namespace {

constexpr double Eps = 0.01; // mm

bool isTextKind(ReportElement::Kind k)
{
    return k == ReportElement::Kind::Text || k == ReportElement::Kind::Field || k == ReportElement::Kind::Formula;
}

// A mark that a condition puts on the form: a text of one or two characters
// with if= (a "○" over the chosen caption, a tick in a chart). It is drawn
// over the form where it stands and neither gives nor takes room.
bool isMark(const ReportElement &e)
{
    return e.kind == ReportElement::Kind::Text && !e.conditionNames.isEmpty() && e.content.size() <= 2;
}

} // namespace

// A form often gives a long value the whole width of its row and puts a
// shorter one at the row's end (the address and the phone number): the long
// one then ends where the other begins, and shrinks or wraps within what is
// left.
// - Digit boxes and marks keep their boxes, and marks take no room.
// - Only boxes that share more than a hair's breadth of both width and height
//   meet: the neighbours of a text are found once here, by a sweep down the
//   band, so that a page checks each text against its few neighbours only.
BandRoom::BandRoom(const ReportBand &band)
{
    m_firstSlot.fill(-1, band.elements.size());
    QList<bool> takesRoom; // per slot
    for (qsizetype i = 0; i < band.elements.size(); ++i) {
        const ReportElement &e = band.elements[i];
        if (!isTextKind(e.kind))
            continue;
        m_firstSlot[i] = int(m_slots.size());
        for (int r = 0; r < e.rows; ++r) {
            m_slots.append({QRectF(e.x, e.y + r * e.pitch, e.w, e.h), i, r, bool(e.align & Qt::AlignHCenter),
                            e.cells > 0 || isMark(e), {}});
            takesRoom.append(!isMark(e));
        }
    }
    QList<int> byTop(m_slots.size());
    std::iota(byTop.begin(), byTop.end(), 0);
    std::stable_sort(byTop.begin(), byTop.end(),
                     [this](int a, int b) { return m_slots[a].box.top() < m_slots[b].box.top(); });
    for (qsizetype i = 0; i < byTop.size(); ++i) {
        const int a = byTop[i];
        const QRectF &boxA = m_slots[a].box;
        for (qsizetype j = i + 1; j < byTop.size(); ++j) {
            const int b = byTop[j];
            const QRectF &boxB = m_slots[b].box;
            if (boxB.top() >= boxA.bottom() - Eps)
                break; // this one and all below it share no height with a
            if (boxB.left() >= boxA.right() - Eps || boxA.left() >= boxB.right() - Eps)
                continue; // side by side in a row, apart
            if (!m_slots[a].keepsBox && takesRoom[b]) {
                if (const std::optional<Cut> c = cutBy(boxA, boxB))
                    m_slots[a].cuts.append({b, c->side, c->at});
            }
            if (!m_slots[b].keepsBox && takesRoom[a]) {
                if (const std::optional<Cut> c = cutBy(boxB, boxA))
                    m_slots[b].cuts.append({a, c->side, c->at});
            }
        }
    }
    for (int s = 0; s < slotCount(); ++s) {
        if (!m_slots[s].cuts.isEmpty())
            m_cutSlots.push_back(s);
    }
}

// Whether two boxes share more than a hair's breadth of width and of height.
bool BandRoom::meet(const QRectF &a, const QRectF &b)
{
    const QRectF common = a.intersected(b);
    return common.width() > Eps && common.height() > Eps;
}

// Whether ink stays in a room, give or take a hair's breadth.
bool BandRoom::holds(const QRectF &room, const QRectF &ink)
{
    return ink.left() >= room.left() - Eps && ink.right() <= room.right() + Eps && ink.top() >= room.top() - Eps
        && ink.bottom() <= room.bottom() + Eps;
}

// - A box sharing at least half its height with another is cut across, at the
//   other's side; one sharing less is cut along: rows that overlap a little
//   meet in the middle of their overlap.
// - A box lying within another's row (the phone number) keeps its whole box.
std::optional<BandRoom::Cut> BandRoom::cutBy(const QRectF &own, const QRectF &other)
{
    if (!meet(own, other))
        return std::nullopt;
    const QRectF common = own.intersected(other);
    const bool sideBySide = common.height() >= 0.5 * own.height();
    if (sideBySide && other.left() > own.left() + Eps)
        return Cut{-1, Cut::Side::Right, other.left()};
    if (sideBySide && other.right() < own.right() - Eps)
        return Cut{-1, Cut::Side::Left, other.right()};
    if (other.top() > own.top() + Eps)
        return Cut{-1, Cut::Side::Bottom, other.bottom() >= own.bottom() ? common.center().y() : other.top()};
    if (other.bottom() < own.bottom() - Eps)
        return Cut{-1, Cut::Side::Top, other.top() <= own.top() ? common.center().y() : other.bottom()};
    return std::nullopt;
}

void BandRoom::apply(QRectF &free, const Cut &c)
{
    switch (c.side) {
    case Cut::Side::Left:
        free.setLeft(std::max(free.left(), c.at));
        break;
    case Cut::Side::Right:
        free.setRight(std::min(free.right(), c.at));
        break;
    case Cut::Side::Top:
        free.setTop(std::max(free.top(), c.at));
        break;
    case Cut::Side::Bottom:
        free.setBottom(std::min(free.bottom(), c.at));
        break;
    }
}

std::optional<QRectF> BandRoom::finish(const Slot &s, QRectF free)
{
    const QRectF &own = s.box;
    // A centred text (a title between the month and the clinic's name) stays
    // centred: its box gives way on both sides alike.
    if (s.centred) {
        const double cut = std::max(free.left() - own.left(), own.right() - free.right());
        free.setLeft(own.left() + cut);
        free.setRight(own.right() - cut);
    }
    if (free.width() <= 0 || free.height() <= 0 || free == own)
        return std::nullopt; // surrounded: drawn in its own box rather than lost
    return free;
}

} // namespace kb
