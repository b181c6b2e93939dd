#pragma once

#include "common/windowplacement.h"

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class QWidget;

// The layout check of the window tests: what a person sees of a window on a
// 1366×768 screen. It walks the widget tree of a visible window and reports
//   - a caption (label, button, check box, option button, frame title, combo
//     box text) that does not fit its contents rectangle in the widget's own
//     font (word-wrapped text judged by its height);
//   - a visible control drawn over another control's text (a later sibling
//     lies above an earlier one; a frame and its own children do not count);
//   - a child that lies outside its parent;
//   - a child that was never shown (made after its window was shown and left
//     hidden without being hidden on purpose);
//   - a window that is larger than the screen with its frame, whose title
//     bar opens above or left of the screen, or that runs off the screen.
//     Offscreen the frame is taken as the window's frame position grown by
//     the decoration, so a window placed by its inside at the top left is
//     only seen under a window manager (QT_QPA_PLATFORM=xcb).
// Every child of the window is judged, so a test shows the window (offscreen)
// before it looks at it.
// A button whose caption wraps onto more lines carries the property
// "wordWrap" = true; its caption is judged by height.
// Each fault is one line: "<window>: <control>: <what>", with rectangles in
// the parent's pixels as x,y w×h.
namespace kb::test {

// An overlap the forms mean: `upper` lies over the text of `lower` in the
// window titled `window`, for `reason`. A name ending in "*" stands for every
// name that begins so ("Chk_特地_*").
struct DesignedOverlap
{
    QString window;
    QString upper;
    QString lower;
    QString reason;
};

// The overlaps the programs' forms mean (the kind of treatment inside the
// patient-ID box, and the like), each with its reason.
const QList<DesignedOverlap> &formOverlaps();

struct LayoutRules
{
    QSize screen{1366, 768};
    // The frame a window manager adds (title bar on top).
    QMargins decoration = kb::DesktopFrame;
    QList<DesignedOverlap> designed = formOverlaps();
};

// The faults of one visible window (empty when it is right).
QStringList layoutFaults(QWidget *window, const LayoutRules &rules = {});

// The same faults as one text, a line each; empty when there are none.
std::string layoutReport(QWidget *window, const LayoutRules &rules = {});

// Whether the window with its frame lies whole on the rules' screen, title
// bar included (the window's part of layoutFaults).
bool fitsScreen(const QWidget *window, const LayoutRules &rules = {});

// Where a control's caption is drawn, in the control's coordinates, as the
// check sees it: the text of a label or button as its glyphs cover it (a
// wrapped text by its lines), a check box's or option button's text with its
// indicator, a frame's title, a combo box's whole box; nullopt for a control
// that shows no caption.
std::optional<QRect> captionRect(const QWidget *control);

// Whether a control's caption fits the room the control leaves for it in the
// control's own font (true for a control without a caption).
bool captionFits(const QWidget *control);

// A control's rectangle in the coordinates of `window`, one of its ancestors.
QRect windowRect(const QWidget *control, const QWidget *window);

// The top-level windows shown now, in creation order (tool tips and menus left out).
QList<QWidget *> visibleWindows();

// With KERBORA_LAYOUT_SHOTS naming a folder, writes the window's picture there
// as <name>.png (QWidget::grab); nothing otherwise.
void saveWindowShot(QWidget *window, const QString &name);

// A short name of a widget for the fault lines: its objectName, or its class
// and position among its parent's children when it has none.
QString widgetName(const QWidget *widget);

} // namespace kb::test
