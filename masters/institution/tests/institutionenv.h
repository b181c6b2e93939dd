#pragma once

#include "common/apppaths.h"
#include "common/textentry.h"
#include "masters/institution/mein_frm.h"
#include "platform/messageservice.h"
#include "testsupport/programenv.h"
#include "testsupport/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kb::test {

// A fresh installation with scripted message boxes and the program's end
// observed instead of done; register windows started on it.
class InstitutionEnv : public ScriptedProgram
{
public:
    explicit InstitutionEnv(TestInstall::Content content = TestInstall::Empty)
    {
        install = std::make_unique<TestInstall>(QDate(2025, 3, 1), content);
        GetApplicationPath();
    }
    ~InstitutionEnv() { windows.clear(); }

    // Starts a register window; nullptr when its start-up ended the program.
    institution::MEIN_Frm *start() { return startWindow(windows); }

    Database db() const { return install->openMonth(); }

    // Adds institutions with the given IDs, named 施術者<ID>.
    void addInstitutions(const QList<int> &ids) const
    {
        Database d = db();
        for (int id : ids)
            d.exec(QStringLiteral("INSERT INTO [M_機関] (機関ID, 施術者名) VALUES (?, ?)"), id,
                   QStringLiteral("施術者%1").arg(id));
    }

    // One column of an institution's row as text ("NULL" for Null, "-" when there is no row).
    QString value(int id, const QString &column) const
    {
        Database d = db();
        Statement st = d.prepare(QStringLiteral("SELECT [%1] FROM [M_機関] WHERE 機関ID=?").arg(column));
        st.bind(1, id);
        if (!st.step())
            return QStringLiteral("-");
        return st.isNull(0) ? QStringLiteral("NULL") : st.text(0);
    }

    std::unique_ptr<TestInstall> install;
    std::vector<std::unique_ptr<institution::MEIN_Frm>> windows;
};

// Presses a key on the focused control, as the user would.
inline void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key(key), modifiers);
}

inline QString text(institution::MEIN_Frm *w, const QString &name)
{
    QWidget *c = w->control(name);
    if (auto *line = qobject_cast<QLineEdit *>(c))
        return line->text();
    if (auto *multi = qobject_cast<QPlainTextEdit *>(c))
        return storedPlainText(multi);
    if (auto *list = qobject_cast<QComboBox *>(c))
        return list->currentText();
    return QString();
}

inline void setText(institution::MEIN_Frm *w, const QString &name, const QString &value)
{
    QWidget *c = w->control(name);
    if (auto *line = qobject_cast<QLineEdit *>(c))
        line->setText(value);
    else if (auto *multi = qobject_cast<QPlainTextEdit *>(c))
        setStoredPlainText(multi, value);
    else
        ADD_FAILURE() << "no box " << qPrintable(name);
}

inline QComboBox *list(institution::MEIN_Frm *w, const QString &name)
{
    return qobject_cast<QComboBox *>(w->control(name));
}

// Chooses a mode in 処理区分 (0-based item) and presses Enter there.
inline void chooseMode(institution::MEIN_Frm *w, int item)
{
    list(w, QStringLiteral("処理区分"))->setCurrentIndex(item);
    w->control(QStringLiteral("処理区分"))->setFocus();
    press(Qt::Key_Return);
}

// Types an ID into the enabled ID box and presses Enter.
inline void enterId(institution::MEIN_Frm *w, const QString &id)
{
    auto *box = qobject_cast<QLineEdit *>(w->control(QStringLiteral("機関ID")));
    box->setFocus();
    box->selectAll();
    if (id.isEmpty())
        box->clear();
    else
        QTest::keyClicks(box, id);
    press(Qt::Key_Return);
}

} // namespace kb::test
