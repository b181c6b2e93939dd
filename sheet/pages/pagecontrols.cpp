#include "sheet/pages/pagecontrols.h"

#include "common/formparts.h"
#include "common/textentry.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kb::sheet {

QComboBox *addEraSelector(QWidget *page, const QString &name, int left, int top)
{
    auto *c = new QComboBox(page);
    c->setObjectName(name);
    c->setGeometry(twipsRect(left, top, 900, 330));
    auto *twin = new QComboBox(page);
    twin->setObjectName(name + QStringLiteral("CD"));
    twin->hide();
    QObject::connect(c, &QComboBox::currentIndexChanged, twin, &QComboBox::setCurrentIndex);
    c->installEventFilter(page);
    return c;
}

QLineEdit *addLineBox(QWidget *page, const QString &name, int left, int top, int width, int bytes, int chars, int ime)
{
    auto *e = new QLineEdit(page);
    e->setObjectName(name);
    e->setGeometry(twipsRect(left, top, width, 330));
    if (bytes > 0)
        setAnsiByteLimit(e, bytes);
    if (chars > 0)
        e->setMaxLength(chars);
    setImeMode(e, ime);
    installSelectOnFocus({e});
    e->installEventFilter(page);
    return e;
}

QPlainTextEdit *addTextBox(QWidget *page, const QString &name, int left, int top, int width, int height, int bytes,
                           int ime)
{
    auto *e = new QPlainTextEdit(page);
    e->setObjectName(name);
    e->setGeometry(twipsRect(left, top, width, height));
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    e->setTabChangesFocus(true);
    setAnsiByteLimit(e, bytes);
    setImeMode(e, ime);
    e->installEventFilter(page);
    return e;
}

} // namespace kb::sheet
