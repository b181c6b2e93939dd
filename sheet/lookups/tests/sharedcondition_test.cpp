// The patient search kept between showings and the lookups opened in between
// each keep their own condition: a lookup's search never reaches the kept list.

#include "common/patient_frm.h"
#include "common/tests/searchfixture.h"
#include "sheet/lookups/numberlookups.h"

#include <QTimer>

namespace kb::sheet {
namespace {

using test::ListDriver;

// Opens dialogs through their static pick() functions, the way the sheet windows do, so whatever
// state they might share between calls is in play.
class SharedConditionTest : public test::SearchDbTest
{
protected:
    // The patient search outlives its showing; unloading it keeps one test's condition out of the
    // next.
    void TearDown() override { Patient_Frm::unload(); }

    // Queues the input, then makes the blocking call and returns what was picked. The timer fires
    // inside the dialog's modal loop, while this function is still waiting, so the captured
    // references are valid. The drive has to end by closing the dialog, or call() does not return.
    QString run(const std::function<QString()> &call, const QString &keyCell,
                const std::function<void(ListDriver &)> &drive)
    {
        QTimer::singleShot(0, [&] {
            ListDriver d{qobject_cast<QDialog *>(QApplication::activeModalWidget()), keyCell};
            ASSERT_NE(d.dialog, nullptr);
            d.showActive();
            drive(d);
        });
        return call();
    }
};

TEST_F(SharedConditionTest, ALookupBetweenTwoPatientSearchesLeavesTheKeptSearchAlone)
{
    const QString patientKey = QStringLiteral("Lab_患者ID");
    auto patients = [this] { return Patient_Frm::pick(db, 1); };
    EXPECT_EQ(run(patients, patientKey,
                  [](ListDriver &d) {
                      d.search(QStringLiteral("患者ID"), QStringLiteral("12"));
                      d.press(Qt::Key_Return);
                  }),
              QStringLiteral("1203"));

    EXPECT_EQ(run([this] { return NO_Hoken_Frm::pick(db, QStringLiteral("後期高齢者")); },
                  QStringLiteral("Lab_保険者番号"),
                  [](ListDriver &d) {
                      d.search(QStringLiteral("保険者番号"), QStringLiteral("3939"));
                      EXPECT_EQ(d.status(), QStringLiteral("ﾃﾞｰﾀ件数 2 件"));
                      d.press(Qt::Key_Return);
                  }),
              QStringLiteral("39390000"));

    EXPECT_EQ(run(patients, patientKey,
                  [](ListDriver &d) {
                      // The box and the rows of the first search are still there, although 3939
                      // was searched for in between.
                      EXPECT_EQ(d.box(QStringLiteral("患者ID"))->text(), QStringLiteral("12"));
                      EXPECT_EQ(d.keys().mid(0, 3), (QStringList{"1203", "0012", ""}));
                      EXPECT_TRUE(MessageService::shown().isEmpty());
                      // Row 1 is the second hit, 0012; the first showing picked 1203 from row 0.
                      d.cell(1)->setFocus();
                      d.press(Qt::Key_Return);
                  }),
              QStringLiteral("0012"));
}

} // namespace
} // namespace kb::sheet
