#pragma once

class QApplication;
class QStyle;

namespace kb {

// The application's style with the drawing of a few small, often repeated
// pieces kept as pixmaps: the frames and fields of text boxes and the marks of
// option buttons and check boxes. A window with a hundred text boxes then
// paints each of them with one copy instead of stroking rounded outlines
// again; what is drawn is what the style draws. The new style owns base.
QStyle *makePaintCachingStyle(QStyle *base);
// Puts the application's current style under the kept pieces.
void installPaintCachingStyle(QApplication &app);

} // namespace kb
