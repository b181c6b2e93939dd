/*
 * Checks which rows the pick list shows and counts, how the arrow keys stop at its ends, and what
 * Enter, a click and Esc leave in PickedKey(). The dialogs are built directly instead of through
 * pick(), so the test keeps control between keys. PickedKey() is shared state and is therefore set
 * just before the action it is to witness.
 */
#include "common/pickedkey.h"
#include "masters/institution/sman_frm.h"
#include "masters/institution/tests/institutionenv.h"

#include <QLabel>
#include <QStatusBar>

namespace kb::test {
namespace {

using institution::sMan_Frm;

QWidget *cell(sMan_Frm &dialog, const QString &name, int row)
{
    return dialog.findChild<QWidget *>(QStringLiteral("%1_%2").arg(name).arg(row));
}

// The cell must exist and be a line edit or a label.
QString cellText(sMan_Frm &dialog, const QString &name, int row)
{
    QWidget *w = cell(dialog, name, row);
    if (auto *line = qobject_cast<QLineEdit *>(w))
        return line->text();
    return qobject_cast<QLabel *>(w)->text();
}

TEST(InstitutionPicker, ListsTheNineLowestIdsAndCountsAll)
{
    InstitutionEnv env;
    // Twelve IDs, inserted out of order: the list has to sort them and stop at nine, while the
    // count still says 12.
    env.addInstitutions({12, 3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11});
    {
        Database db = env.db();
        db.exec(QStringLiteral("UPDATE [M_機関] SET 施術者名=NULL WHERE 機関ID=2"));
    }
    Database db = env.db();
    sMan_Frm dialog(db);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("機関マスタ 検索画面"));
    EXPECT_EQ(dialog.findChild<QStatusBar *>()->currentMessage(), QStringLiteral("ﾃﾞｰﾀ件数 12 件"));
    for (int r = 0; r < sMan_Frm::Rows; ++r)
        EXPECT_EQ(cellText(dialog, QStringLiteral("Lab_ID"), r), QString::number(r + 1));
    EXPECT_EQ(cellText(dialog, QStringLiteral("Lab_施術者名"), 0), QStringLiteral(" 施術者1"));
    EXPECT_EQ(cellText(dialog, QStringLiteral("Lab_施術者名"), 1), QStringLiteral(" "));
    // Rows count from 0 to 8, so a cell numbered 9 would be a tenth row.
    EXPECT_EQ(cell(dialog, QStringLiteral("Lab_ID"), sMan_Frm::Rows), nullptr);
}

TEST(InstitutionPicker, KeysBoundsAndPicks)
{
    InstitutionEnv env;
    env.addInstitutions({5, 7});
    Database db = env.db();
    {
        sMan_Frm dialog(db);
        dialog.show();
        QWidget *first = cell(dialog, QStringLiteral("Lab_ID"), 0);
        QWidget *last = cell(dialog, QStringLiteral("Lab_ID"), sMan_Frm::Rows - 1);
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Up);
        EXPECT_EQ(dialog.focusWidget(), first);
        last->setFocus();
        QTest::keyClick(last, Qt::Key_Down);
        EXPECT_EQ(dialog.focusWidget(), last);
        // Institutions 5 and 7 fill rows 0 and 1; row 8 is empty.
        PickedKey() = QString();
        QTest::keyClick(last, Qt::Key_Return); // an empty row: no choice
        EXPECT_EQ(PickedKey(), QString());
    }
    {
        sMan_Frm dialog(db);
        dialog.show();
        PickedKey() = QString();
        QTest::mouseClick(cell(dialog, QStringLiteral("Lab_施術者名"), 1), Qt::LeftButton);
        EXPECT_EQ(PickedKey(), QStringLiteral("7"));
    }
    {
        sMan_Frm dialog(db);
        dialog.show();
        // A marker value shows that Esc leaves the key as it was; starting from an empty key could
        // not tell this from clearing it.
        PickedKey() = QStringLiteral("kept");
        QTest::keyClick(cell(dialog, QStringLiteral("Lab_ID"), 0), Qt::Key_Escape);
        EXPECT_EQ(PickedKey(), QStringLiteral("kept"));
        EXPECT_FALSE(dialog.isVisible());
    }
}

} // namespace
} // namespace kb::test
