/*
 * Renders one report page through an ordinary QPainter onto a paint device whose engine stores
 * geometry instead of pixels, then measures that geometry. The painter sends state changes and
 * drawing calls to the engine, which maps each shape with the latest transform, turns pixels into
 * millimetres and appends it to a page record that is copied out once painting has ended. The
 * remaining functions work on such millimetre shapes alone: they test points and rectangles
 * against an ellipse and measure the gap from its outline.
 */
#include "report/tests/drawnpage.h"

#include "report/reportdocument.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kb::test {

namespace {

// Scale shared by rendering, metrics and recording; all three must agree, or recorded millimetres
// and point sizes drift from the paper. At 10, a 210 mm page is 2100 pixels wide.
constexpr double PxPerMm = 10;

// Keeps ellipses, texts and rules; every other drawing is dropped. It claims every
// feature, so that the painter hands it its ellipses and texts as they are
// instead of breaking them into paths.
class RecordingEngine : public QPaintEngine
{
public:
    RecordingEngine() : QPaintEngine(AllFeatures) {}
    DrawnPage page;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override
    {
        // Only the parts flagged dirty are read; the others keep their last value for the drawing
        // calls that follow.
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
        // No pen counts as width 0, so a shape that is only filled adds nothing to its outline.
        // The width is not run through the transform: 3.5 pixels become 0.35 mm.
        if (state.state() & DirtyPen)
            m_penMm = state.pen().style() == Qt::NoPen ? 0 : state.pen().widthF() / PxPerMm;
    }
    void drawEllipse(const QRectF &r) override
    {
        page.ellipses.append(toMm(m_transform.mapRect(r)));
        // Kept in step with the ellipses: the same index gives a shape and its pen.
        page.ellipseWidths.append(m_penMm);
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // The point passed in lies on the baseline, so the box starts one ascent above it.
        const QRectF box = toMm(m_transform.mapRect(
            QRectF(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent())));
        // Measured against this device, so that the glyph sizes follow its resolution; the
        // rectangle is relative to the baseline origin and is moved to the text's position below.
        const QRectF glyphs = QFontMetricsF(item.font(), paintDevice()).tightBoundingRect(item.text());
        const QRectF ink = toMm(m_transform.mapRect(glyphs.translated(p)));
        const QPointF baseline = m_transform.map(p);
        // AnyStretch is 0 and would win every minimum below, so it is read as the normal 100
        // percent.
        const int stretch = item.font().stretch() == QFont::AnyStretch ? 100 : item.font().stretch();
        // A line of several scripts comes in runs, one after the other: they
        // make one text. The device's resolution is its pixels to the
        // millimetre, so its points are the paper's.
        if (!page.texts.isEmpty() && std::abs(m_lastBaseline.y() - baseline.y()) < 0.01
            && std::abs(page.texts.last().box.right() - box.left()) < 0.01) {
            page.texts.last().box |= box;
            page.texts.last().ink |= ink;
            page.texts.last().text += item.text();
            // The smallest size and narrowest stretch of the runs stand for the whole text, so a
            // check of a lower limit also catches a single shrunken run.
            page.texts.last().points = std::min(page.texts.last().points, item.font().pointSizeF());
            page.texts.last().stretch = std::min(page.texts.last().stretch, stretch);
        } else {
            page.texts.append({box, ink, item.text(), item.font().pointSizeF(), stretch});
        }
        m_lastBaseline = baseline;
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    void drawLines(const QLineF *lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QLineF l = m_transform.map(lines[i]);
            page.rules.append(QLineF(l.p1() / PxPerMm, l.p2() / PxPerMm));
            page.ruleWidths.append(m_penMm);
        }
    }
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QRectF r = toMm(m_transform.mapRect(rects[i]));
            // Four sides need four widths below, or every later rule would be paired with the
            // wrong pen.
            page.rules.append({QLineF(r.topLeft(), r.topRight()), QLineF(r.topRight(), r.bottomRight()),
                               QLineF(r.bottomRight(), r.bottomLeft()), QLineF(r.bottomLeft(), r.topLeft())});
            page.ruleWidths.append({m_penMm, m_penMm, m_penMm, m_penMm});
        }
    }
    Type type() const override { return User; }

private:
    static QRectF toMm(const QRectF &r)
    {
        return {r.x() / PxPerMm, r.y() / PxPerMm, r.width() / PxPerMm, r.height() / PxPerMm};
    }
    QTransform m_transform;
    QPointF m_lastBaseline;
    double m_penMm = 0;
};

// Owns the engine, so the recording lasts as long as the device. The engine is mutable because
// paintEngine() is const yet must hand out a writable pointer.
class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(QSizeF mm) : m_mm(mm) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    RecordingEngine &engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return int(m_mm.width() * PxPerMm);
        case PdmHeight: return int(m_mm.height() * PxPerMm);
        case PdmWidthMM: return int(m_mm.width());
        case PdmHeightMM: return int(m_mm.height());
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        // 10 pixels per mm times 25.4 mm per inch gives 254 dpi; a 12 point font is then about
        // 42.3 pixels, or 4.23 mm, high.
        case PdmPhysicalDpiY: return int(PxPerMm * 25.4);
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }

private:
    QSizeF m_mm;
    mutable RecordingEngine m_engine;
};

} // namespace

DrawnPage drawnPage(const ReportDocument &doc, int index)
{
    RecordingDevice device(doc.pageSizeMm());
    {
        // The inner scope ends painting before the page is read and before the device is
        // destroyed.
        QPainter p(&device);
        doc.renderPage(p, index, PxPerMm);
    }
    return device.engine().page;
}

bool insideEllipse(const QRectF &ellipse, const QPointF &point)
{
    const double a = ellipse.width() / 2, b = ellipse.height() / 2;
    // Offsets in units of the half axes, which must not be 0. With half axes 3 and 2 around the
    // origin, (3, 0) gives 1 and is inside; (2, 1.5) gives about 1.007 and is outside.
    const double dx = (point.x() - ellipse.center().x()) / a, dy = (point.y() - ellipse.center().y()) / b;
    // The small allowance keeps points on the outline inside despite rounding.
    return dx * dx + dy * dy <= 1 + 1e-9;
}

bool touchesEllipse(const QRectF &ellipse, const QRectF &rect)
{
    // Scaled so that the ellipse is the unit circle, the rectangle stays a
    // rectangle: it touches when its nearest point to the centre is inside.
    const QPointF c = ellipse.center();
    // The rectangle must be normalized, since std::clamp needs its lower bound not above its upper
    // one.
    const double x = std::clamp(c.x(), rect.left(), rect.right());
    const double y = std::clamp(c.y(), rect.top(), rect.bottom());
    return insideEllipse(ellipse, QPointF(x, y));
}

namespace {

// The outline walked in steps far below the distances the forms keep
// (an outline of 30 mm in 0.02 mm steps).
template<typename Distance>
double nearestOnOutline(const QRectF &ellipse, Distance distance)
{
    constexpr int Steps = 1440;
    const double a = ellipse.width() / 2, b = ellipse.height() / 2;
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < Steps; ++i) {
        const double t = 2 * M_PI * i / Steps;
        // Samples lie on the outline, so the result is the true distance or slightly more, and a
        // crossing between two samples gives a small positive value.
        best = std::min(best, distance(QPointF(ellipse.center().x() + a * std::cos(t), ellipse.center().y() + b * std::sin(t))));
    }
    return best;
}

} // namespace

double distanceFromEllipse(const QRectF &ellipse, const QRectF &rect)
{
    return nearestOnOutline(ellipse, [&](const QPointF &p) {
        // Each axis counts only the overshoot beyond the rectangle. For x from 5 to 8 and y from 0
        // to 4, the point (3, 5.5) gives 2 and 1.5, hence 2.5. A rectangle wholly within the
        // ellipse still has a positive distance, as only the outline is measured.
        const double dx = std::max({rect.left() - p.x(), 0.0, p.x() - rect.right()});
        const double dy = std::max({rect.top() - p.y(), 0.0, p.y() - rect.bottom()});
        return std::hypot(dx, dy);
    });
}

double distanceFromEllipse(const QRectF &ellipse, const QLineF &line)
{
    const QPointF d = line.p2() - line.p1();
    const double length2 = QPointF::dotProduct(d, d);
    return nearestOnOutline(ellipse, [&](const QPointF &p) {
        // Projects the point on the segment and stops at its ends; a segment of no length is
        // treated as its first point. From (0, 0) to (10, 0), the point (12, 1.5) gives 1.2,
        // clamped to 1, so the distance is 2.5. Pen widths are left for the caller to subtract.
        const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - line.p1(), d) / length2, 0.0, 1.0) : 0.0;
        const QPointF nearest = line.p1() + t * d;
        return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
    });
}

} // namespace kb::test
