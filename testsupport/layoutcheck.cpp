#include "testsupport/layoutcheck.h"

#include "common/captionbutton.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFocusFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRubberBand>
#include <QScrollArea>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QToolTip>

#include <optional>

namespace kb::test {
namespace {

// A text needs this much more than its room before it counts as cut: the
// line height of a font includes space above and below the glyphs.
constexpr int HeightSlack = 3;

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString sizeText(const QSize &s)
{
    return QStringLiteral("%1×%2").arg(s.width()).arg(s.height());
}

QString windowName(const QWidget *w)
{
    return w->windowTitle().isEmpty() ? widgetName(w) : w->windowTitle();
}

// Widgets whose children are Qt's own parts (edit fields, scroll bars,
// viewports, pop-ups): checked as one control, not walked into.
bool isComposite(const QWidget *w)
{
    if (qobject_cast<const QScrollArea *>(w))
        return false;
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const QLineEdit *>(w)
        || qobject_cast<const QTabBar *>(w) || qobject_cast<const QCalendarWidget *>(w);
}

// Children that are Qt's own helpers rather than controls of the form.
bool isInternal(const QWidget *w)
{
    return w->isWindow() || w->objectName().startsWith(QLatin1String("qt_"))
        || qobject_cast<const QSizeGrip *>(w) || qobject_cast<const QFocusFrame *>(w)
        || qobject_cast<const QRubberBand *>(w) || qobject_cast<const QMenu *>(w);
}

// Where a caption is drawn and what it needs, in the widget's coordinates.
struct Caption
{
    QString text;
    QRect room;     // the contents rectangle the text must fit in
    QSize need;     // the text's size in the widget's font
    QRect drawn;    // where the text lies (for the overlap check)
    bool wrapped = false;
};

// The style option a widget paints itself with: its own initStyleOption,
// which Qt keeps protected, reached through a member pointer.
template<typename Widget, typename Option>
Option paintOption(const Widget *w)
{
    struct Open : Widget
    {
        using Widget::initStyleOption;
    };
    Option opt;
    (w->*&Open::initStyleOption)(&opt);
    return opt;
}

// Where the style puts a part of a complex control the control paints.
template<typename Widget, typename Option>
QRect stylePart(const Widget *w, QStyle::ComplexControl control, QStyle::SubControl part)
{
    const auto opt = paintOption<Widget, Option>(w);
    return w->style()->subControlRect(control, &opt, part, w);
}

QStyleOptionButton buttonOption(const QAbstractButton *button)
{
    if (const auto *push = qobject_cast<const QPushButton *>(button))
        return paintOption<QPushButton, QStyleOptionButton>(push);
    if (const auto *check = qobject_cast<const QCheckBox *>(button))
        return paintOption<QCheckBox, QStyleOptionButton>(check);
    if (const auto *radio = qobject_cast<const QRadioButton *>(button))
        return paintOption<QRadioButton, QStyleOptionButton>(radio);
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    return opt;
}

QSize plainTextSize(const QFontMetrics &fm, const QString &text, int flags)
{
    return fm.boundingRect(QRect(0, 0, 100000, 100000), flags, text).size();
}

// One line of text as its glyphs cover it: the line box less the space
// above and below the glyphs (a large day number leaves room under it).
QRect inkRect(const QFontMetrics &fm, const QString &text, const QRect &line)
{
    if (text.contains(QLatin1Char('\n')))
        return line;
    const QRect ink = fm.tightBoundingRect(text);
    const int top = line.top() + (line.height() - fm.height()) / 2 + fm.ascent() + ink.top();
    return QRect(line.left(), top, line.width(), ink.height()).intersected(line.adjusted(0, -1, 0, 1));
}

std::optional<Caption> labelCaption(const QLabel *label)
{
    if (label->text().isEmpty())
        return std::nullopt;
    Caption c;
    c.text = label->text();
    QRect cr = label->contentsRect();
    const int m = label->margin();
    cr.adjust(m, m, -m, -m);
    const QFontMetrics fm(label->font());
    int indent = label->indent();
    if (indent < 0)
        indent = label->frameWidth() > 0 ? fm.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    const Qt::Alignment align =
        QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    if (indent > 0) {
        if (align & Qt::AlignLeft)
            cr.setLeft(cr.left() + indent);
        if (align & Qt::AlignRight)
            cr.setRight(cr.right() - indent);
        if (align & Qt::AlignTop)
            cr.setTop(cr.top() + indent);
        if (align & Qt::AlignBottom)
            cr.setBottom(cr.bottom() - indent);
    }
    c.room = cr;
    c.wrapped = label->wordWrap();
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(c.text));
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(c.text);
        if (c.wrapped)
            doc.setTextWidth(cr.width());
        c.need = QSize(c.wrapped ? cr.width() : int(std::ceil(doc.idealWidth())), int(std::ceil(doc.size().height())));
    } else if (c.wrapped) {
        c.need = QSize(cr.width(), fm.boundingRect(QRect(0, 0, cr.width(), 100000),
                                                   int(align) | Qt::TextWordWrap, c.text).height());
    } else {
        c.need = plainTextSize(fm, c.text, int(align));
    }
    c.drawn = QStyle::alignedRect(label->layoutDirection(), align, c.need.boundedTo(cr.size()), cr);
    if (!rich && !c.wrapped)
        c.drawn = inkRect(fm, c.text, c.drawn);
    return c;
}

std::optional<Caption> buttonCaption(const QAbstractButton *button)
{
    if (button->text().isEmpty())
        return std::nullopt;
    Caption c;
    // The program's own button that breaks its caption onto lines (or stands it upright).
    if (const auto *lines = qobject_cast<const CaptionButton *>(button)) {
        c.text = button->text();
        c.room = lines->captionArea();
        c.drawn = lines->captionRect();
        // Its lines stand where it draws them: they fit when they lie inside the room.
        c.need = c.room.contains(c.drawn) ? c.drawn.size()
                                          : c.drawn.united(c.room).size() + QSize(0, HeightSlack);
        return c;
    }
    c.text = button->text();
    const QFontMetrics fm(button->font());
    const QStyleOptionButton opt = buttonOption(button);
    QStyle *style = button->style();
    c.need = plainTextSize(fm, QString(c.text).remove(QLatin1Char('&')), Qt::AlignLeft | Qt::TextShowMnemonic);
    if (qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button)) {
        const bool check = qobject_cast<const QCheckBox *>(button);
        c.room = style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt,
                                       button);
        // The text is drawn at the left of its room, the indicator before it.
        const QRect indicator = style->subElementRect(
            check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &opt, button);
        const QRect text = QStyle::alignedRect(button->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter,
                                               c.need.boundedTo(c.room.size()), c.room);
        c.drawn = indicator.united(text);
    } else {
        c.room = style->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
        // A button that breaks its caption onto more lines says so.
        if (button->property("wordWrap").toBool()) {
            c.wrapped = true;
            c.need = fm.boundingRect(QRect(0, 0, c.room.width(), 100000), Qt::AlignCenter | Qt::TextWordWrap, c.text)
                         .size();
        }
        if (!button->icon().isNull()) // the icon goes before the text
            c.need.rwidth() += button->iconSize().width() + 4;
        const QRect lines = QStyle::alignedRect(button->layoutDirection(), Qt::AlignCenter,
                                                c.need.boundedTo(c.room.size()), c.room);
        c.drawn = c.wrapped ? lines : inkRect(fm, c.text, lines);
    }
    return c;
}

std::optional<Caption> groupCaption(const QGroupBox *box)
{
    if (box->title().isEmpty())
        return std::nullopt;
    const QRect label = stylePart<QGroupBox, QStyleOptionGroupBox>(box, QStyle::CC_GroupBox, QStyle::SC_GroupBoxLabel);
    // The style sizes the title by its text: cut where it leaves the box.
    return Caption{.text = box->title(), .room = box->rect().intersected(label), .need = label.size(), .drawn = label};
}

std::optional<Caption> comboCaption(const QComboBox *combo)
{
    if (combo->currentText().isEmpty())
        return std::nullopt;
    QRect room = stylePart<QComboBox, QStyleOptionComboBox>(combo, QStyle::CC_ComboBox, QStyle::SC_ComboBoxEditField);
    if (combo->isEditable() && combo->lineEdit()) // the edit field keeps a margin of its own
        room = combo->lineEdit()->geometry().adjusted(2, 0, -2, 0);
    return Caption{.text = combo->currentText(), .room = room,
                   .need = plainTextSize(QFontMetrics(combo->font()), combo->currentText(), Qt::AlignLeft),
                   .drawn = combo->rect()};
}

std::optional<Caption> captionOf(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return labelCaption(label);
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        return buttonCaption(button);
    if (const auto *box = qobject_cast<const QGroupBox *>(w))
        return groupCaption(box);
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return comboCaption(combo);
    return std::nullopt;
}

// A caption wider than its room (a wrapped one judged by height alone), or
// higher by more than the slack of its line.
bool isCut(const Caption &c)
{
    return (!c.wrapped && c.need.width() > c.room.width()) || c.need.height() - HeightSlack > c.room.height();
}

// What is wrong with where a window stands on the screen, with its frame.
// Once a window manager has framed the window the platform knows the frame;
// until then (offscreen, always) it reports a thin one or none, and the frame
// is its top left grown by the decoration a window manager adds.
QStringList screenFaults(const QWidget *window, const LayoutRules &rules)
{
    const QRect inside = window->geometry();
    QRect frame = window->frameGeometry();
    // A window whose frame was given a size takes the decoration from its
    // inside; any other keeps its inside and grows by it.
    if (inside.top() - frame.top() < rules.decoration.top()) {
        const QSize framed = framedSize(window);
        frame = QRect(frame.topLeft(), framed.isValid() ? framed : inside.size().grownBy(rules.decoration));
    }
    const QSize whole = frame.size();
    QStringList faults;
    const bool tooLarge = whole.width() > rules.screen.width() || whole.height() > rules.screen.height();
    if (tooLarge)
        faults.append(QStringLiteral("window %1 with its frame, larger than the screen %2")
                          .arg(sizeText(whole), sizeText(rules.screen)));
    if (frame.top() < 0 || frame.left() < 0)
        faults.append(QStringLiteral("frame at %1,%2: the title bar opens off the screen")
                          .arg(frame.left()).arg(frame.top()));
    else if (!tooLarge && (frame.right() >= rules.screen.width() || frame.bottom() >= rules.screen.height()))
        faults.append(QStringLiteral("window %1 at %2,%3 with its frame runs off the screen %4")
                          .arg(sizeText(whole)).arg(frame.left()).arg(frame.top()).arg(sizeText(rules.screen)));
    return faults;
}

// Where a control's text lies, in its parent's coordinates; empty when it
// shows none. Input boxes, lists and grids are text all over but for their
// 1-px border, which neighbouring boxes share.
QRect textArea(const QWidget *w)
{
    if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w)
        || qobject_cast<const QAbstractSpinBox *>(w)
        || (qobject_cast<const QAbstractScrollArea *>(w) && !qobject_cast<const QScrollArea *>(w)))
        return w->geometry().adjusted(1, 1, -1, -1);
    if (const std::optional<Caption> c = captionOf(w))
        return c->drawn.translated(w->pos());
    return {};
}

class Walk
{
public:
    Walk(QWidget *window, const LayoutRules &rules) : m_window(window), m_rules(rules), m_name(windowName(window)) {}

    QStringList run()
    {
        checkWindow();
        walk(m_window, QString());
        return m_faults;
    }

private:
    void fault(const QString &control, const QString &what)
    {
        m_faults.append(QStringLiteral("%1: %2: %3").arg(m_name, control, what));
    }

    void checkWindow()
    {
        for (const QString &what : screenFaults(m_window, m_rules))
            fault(widgetName(m_window), what);
    }

    static bool nameMatches(const QString &pattern, const QWidget *w)
    {
        const QString name = widgetName(w);
        return pattern.endsWith(QLatin1Char('*')) ? name.startsWith(QStringView(pattern).chopped(1)) : name == pattern;
    }

    bool designed(const QWidget *upper, const QWidget *lower) const
    {
        for (const DesignedOverlap &d : m_rules.designed) {
            if (d.window == m_name && nameMatches(d.upper, upper) && nameMatches(d.lower, lower))
                return true;
        }
        return false;
    }

    void walk(QWidget *parent, const QString &path)
    {
        QList<QWidget *> shown; // visible children, bottom first
        for (QObject *o : parent->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (!w || isInternal(w))
                continue;
            const QString name = path.isEmpty() ? widgetName(w) : path + QLatin1Char('/') + widgetName(w);
            if (w->isHidden()) {
                if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide))
                    fault(name, QStringLiteral("never shown (made after its window was shown)"));
                continue;
            }
            shown.append(w);
            checkOne(w, parent, name);
            if (!isComposite(w))
                walk(w, name);
        }
        checkOverlaps(shown, path);
        checkOverCaption(parent, shown, path);
    }

    // Children of a label or a button lie over its caption.
    void checkOverCaption(QWidget *parent, const QList<QWidget *> &shown, const QString &path)
    {
        if (!qobject_cast<QLabel *>(parent) && !qobject_cast<QAbstractButton *>(parent))
            return;
        const std::optional<Caption> c = captionOf(parent);
        if (!c)
            return;
        for (QWidget *child : shown) {
            const QRect over = child->geometry().intersected(c->drawn);
            if (over.width() > 1 && over.height() > 1 && !designed(child, parent))
                fault(path + QLatin1Char('/') + widgetName(child),
                      QStringLiteral("at %1 lies over the caption of its parent").arg(rectText(child->geometry())));
        }
    }

    void checkOne(QWidget *w, QWidget *parent, const QString &name)
    {
        if (!parent->rect().contains(w->geometry()) && !qobject_cast<QScrollArea *>(parent->parentWidget()))
            fault(name, QStringLiteral("at %1 outside its parent %2 (%3)")
                            .arg(rectText(w->geometry()), widgetName(parent), sizeText(parent->size())));
        const std::optional<Caption> c = captionOf(w);
        if (c && isCut(*c))
            fault(name, QStringLiteral("\"%1\" needs %2, has %3 in %4")
                            .arg(c->text, sizeText(c->need), sizeText(c->room.size()), rectText(w->geometry())));
    }

    void checkOverlaps(const QList<QWidget *> &shown, const QString &path)
    {
        const QString prefix = path.isEmpty() ? QString() : path + QLatin1Char('/');
        for (int lower = 0; lower < shown.size(); ++lower) {
            checkBorderCrossings(shown, lower, prefix);
            const QRect text = textArea(shown[lower]);
            if (text.isEmpty())
                continue;
            for (int upper = lower + 1; upper < shown.size(); ++upper) {
                const QRect over = shown[upper]->geometry().intersected(text);
                // Boxes of a grid share their 1-px borders.
                if (over.width() <= 1 || over.height() <= 1 || designed(shown[upper], shown[lower]))
                    continue;
                fault(prefix + widgetName(shown[upper]),
                      QStringLiteral("at %1 lies over the text of %2 at %3")
                          .arg(rectText(shown[upper]->geometry()), widgetName(shown[lower]),
                               rectText(shown[lower]->geometry())));
            }
        }
    }

    // A control put in a boxed label lies inside its box: one that runs
    // across the box's border is drawn over it.
    void checkBorderCrossings(const QList<QWidget *> &shown, int lower, const QString &prefix)
    {
        const auto *box = qobject_cast<const QLabel *>(shown[lower]);
        if (!box || box->frameWidth() == 0)
            return;
        const QRect outer = box->geometry();
        const QRect inner = outer.adjusted(box->frameWidth(), box->frameWidth(), -box->frameWidth(), -box->frameWidth());
        for (int upper = lower + 1; upper < shown.size(); ++upper) {
            const QRect r = shown[upper]->geometry();
            const QRect over = r.intersected(outer);
            if (over.width() <= 1 || over.height() <= 1 || inner.contains(r) || r.contains(outer)
                || designed(shown[upper], shown[lower]))
                continue;
            fault(prefix + widgetName(shown[upper]), QStringLiteral("at %1 runs across the border of %2 at %3")
                                                         .arg(rectText(r), widgetName(shown[lower]), rectText(outer)));
        }
    }

    QWidget *m_window;
    const LayoutRules &m_rules;
    QString m_name;
    QStringList m_faults;
};

} // namespace

const QList<DesignedOverlap> &formOverlaps()
{
    static const QList<DesignedOverlap> overlaps = [] {
        QList<DesignedOverlap> list = {
            {QStringLiteral("施術"), QStringLiteral("施術別"), QStringLiteral("患者ID"),
             QStringLiteral("the kind of treatment, \"(ﾏｯｻｰｼﾞ)\" or \"(鍼灸)\", sits inside the patient-ID box")},
            {QStringLiteral("来院暦"), QStringLiteral("施術別"), QStringLiteral("患者ID"),
             QStringLiteral("the kind of treatment sits inside the patient-ID box")},
            {QStringLiteral("受療者票"), QStringLiteral("Chk_特地_*"), QStringLiteral("特地lbl_*"),
             QStringLiteral("each special-area tick sits on its own cell of the home-visit grid")},
        };
        for (const QString &box : {QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日")})
            list.append({QStringLiteral("印刷"), QStringLiteral("lbl_年月日"), box,
                         QStringLiteral("the era date's \"年　月　日\" runs under its three boxes, each word beside its box")});
        return list;
    }();
    return overlaps;
}

QString widgetName(const QWidget *widget)
{
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    int index = 0;
    if (const QObject *parent = widget->parent()) {
        for (const QObject *o : parent->children()) {
            if (o == widget)
                break;
            if (o->metaObject() == widget->metaObject())
                ++index;
        }
    }
    return QStringLiteral("%1#%2").arg(QString::fromLatin1(widget->metaObject()->className())).arg(index);
}

QStringList layoutFaults(QWidget *window, const LayoutRules &rules)
{
    return Walk(window, rules).run();
}

std::string layoutReport(QWidget *window, const LayoutRules &rules)
{
    return layoutFaults(window, rules).join(QLatin1Char('\n')).toStdString();
}

bool fitsScreen(const QWidget *window, const LayoutRules &rules)
{
    return screenFaults(window, rules).isEmpty();
}

std::optional<QRect> captionRect(const QWidget *control)
{
    const std::optional<Caption> c = captionOf(control);
    return c ? std::optional<QRect>(c->drawn) : std::nullopt;
}

bool captionFits(const QWidget *control)
{
    const std::optional<Caption> c = captionOf(control);
    return !c || !isCut(*c);
}

QRect windowRect(const QWidget *control, const QWidget *window)
{
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

QList<QWidget *> visibleWindows()
{
    QList<QWidget *> windows;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !qobject_cast<QMenu *>(w) && w->windowType() != Qt::ToolTip
            && w->windowType() != Qt::Popup && w->windowType() != Qt::Desktop)
            windows.append(w);
    }
    return windows;
}

void saveWindowShot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("KERBORA_LAYOUT_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QString file = name;
    file.replace(QLatin1Char('/'), QLatin1Char('_'));
    window->grab().save(QDir(folder).filePath(file + QStringLiteral(".png")));
}

} // namespace kb::test
