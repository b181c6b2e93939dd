/*
 * Builds the input boxes of a sheet page and moves text and codes in and out of them. The add
 * functions create a named child of the page, place it in twips, set its limits where it takes
 * typed text and install the page as event filter. The show functions write values into such
 * boxes, while the list readers turn a missing selection into an empty string. Choices in coded
 * boxes are reported through one callback.
 */
#include "sheet/pages/pagecontrols.h"

#include "common/command.h"
#include "common/formparts.h"
#include "common/textentry.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kb::sheet {

void watchCodedBoxes(QWidget *window, CodedPage page, const std::function<void(const QString &box)> &chosen)
{
    // The window's buttons and lists by their names, found in one walk of
    // its widgets rather than one walk for each name.
    QHash<QString, QWidget *> boxes;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // The first widget found under a name is kept; a later one with the same name is ignored.
        if ((qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget))
            && !boxes.contains(widget->objectName()))
            boxes.insert(widget->objectName(), widget);
    }
    for (const CodedColumn &column : codedColumns()) {
        if (column.page != page)
            continue;
        const QString box = column.box;
        for (const QString &name : column.controls) {
            // A name the window lacks yields a null pointer, which fails both casts, so that
            // control is skipped.
            QWidget *control = boxes.value(name);
            if (auto *button = qobject_cast<QAbstractButton *>(control))
                onChange(button, window, [chosen, box](bool) { chosen(box); });
            else if (auto *list = qobject_cast<QComboBox *>(control))
                QObject::connect(list, &QComboBox::activated, window, [chosen, box] { chosen(box); });
        }
    }
}

QString treatmentKindCaption(bool acupuncture)
{
    return acupuncture ? QStringLiteral("（鍼灸）") : QStringLiteral("（ﾏｯｻｰｼﾞ）");
}

void PageHeader::show(const QString &patientId, const QString &patientName, const QString &insuranceKind,
                      bool acupuncture) const
{
    id->setText(patientId);
    name->setText(patientName);
    kind->setText(insuranceKind);
    caption->setText(treatmentKindCaption(acupuncture));
}

QComboBox *addEraList(QWidget *page, const QString &name, int left, int top)
{
    auto *c = new QComboBox(page);
    c->setObjectName(name);
    c->setGeometry(twipsRect(left, top, 900, 330));
    c->installEventFilter(page);
    return c;
}

QString listCode(const QComboBox *list)
{
    return list->currentIndex() < 0 ? QString() : list->currentData().toString();
}

QString shownText(const QComboBox *list)
{
    // An editable list can hold typed text at index -1, so only a fixed list returns empty there.
    return list->currentIndex() < 0 && !list->isEditable() ? QString() : list->currentText();
}

QLineEdit *addLineBox(QWidget *page, const QString &name, int left, int top, int width, int bytes, int chars, int ime)
{
    auto *e = new QLineEdit(page);
    e->setObjectName(name);
    e->setGeometry(twipsRect(left, top, width, 330));
    // A limit of 0 means none: bytes 0 with chars 2 sets the character limit alone.
    if (bytes > 0)
        setAnsiByteLimit(e, bytes);
    if (chars > 0)
        setCharacterLimit(e, chars);
    setImeMode(e, ime);
    installSelectOnFocus({e});
    // Qt calls the filter installed last first, so the page's filter goes on after the helpers
    // above.
    e->installEventFilter(page);
    return e;
}

void showWhole(QLineEdit *box, const QString &text)
{
    setTextPastLimit(box, text);
}

void showStoredNumber(QLineEdit *box, qint64 number, const QString &shown)
{
    // The shown text wins: "1.5" with number 1 displays "1.5". With no shown text and 0, earlier
    // contents stay.
    if (!shown.isEmpty())
        showWhole(box, shown);
    else if (number != 0)
        showWhole(box, QString::number(number));
}

QPlainTextEdit *addTextBox(QWidget *page, const QString &name, int left, int top, int width, int height, int bytes,
                           int ime)
{
    auto *e = new QPlainTextEdit(page);
    e->setObjectName(name);
    e->setGeometry(twipsRect(left, top, width, height));
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without this, Tab would insert a tab character instead of leaving the box.
    e->setTabChangesFocus(true);
    setAnsiByteLimit(e, bytes);
    setImeMode(e, ime);
    e->installEventFilter(page);
    return e;
}

} // namespace kb::sheet
