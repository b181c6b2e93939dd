#pragma once

#include "common/apppaths.h"
#include "masters/doctors/doctorwindow.h"
#include "platform/messageservice.h"
#include "testsupport/programenv.h"
#include "testsupport/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kb::test {

inline constexpr int Reiwa = 5; // 年号ｺｰﾄﾞ of 令和 (2018 + year)

// A fresh installation (working month 2024/10) with scripted message boxes and
// the program's end observed instead of done.
class DoctorsEnv : public ScriptedProgram
{
public:
    DoctorsEnv()
    {
        install = std::make_unique<TestInstall>(QDate(2024, 10, 1));
        GetApplicationPath();
        month = install->openMonth();
    }
    ~DoctorsEnv() { windows.clear(); }

    doctors::DoctorWindow *start() { return startWindow(windows); }

    void addDoctor(const QString &id, const QString &name, const QString &hospital = QStringLiteral("浜田医院"))
    {
        month.exec(QStringLiteral("INSERT INTO [M_主治者] VALUES(?,?,?,?,?,?)"), id, name, QStringLiteral("ﾊﾏﾀﾞ"),
                   hospital, QStringLiteral("汐見市"), QStringLiteral("0120"));
    }

    // A sheet naming a doctor, with its consent date and the end of its
    // consent period (era code, year, month, day).
    struct EraDate
    {
        int era, year, month, day;
    };
    void addSheet(const QString &patientId, const QString &doctor, const QString &hospital, EraDate consent,
                  EraDate end)
    {
        month.exec(QStringLiteral("INSERT INTO [E_受療者票](患者ID, 患者名) VALUES(?,?)"), patientId,
                   QStringLiteral("患者") + patientId);
        month.exec(QStringLiteral("INSERT INTO [E_受療者票（傷病等）](患者ID, 同意医師名, 同意医師病院名, "
                                  "同意年月日（年号）, 同意年月日（年）, 同意年月日（月）, 同意年月日（日）, "
                                  "同意要加療期間年月日_至（年号）, 同意要加療期間年月日_至（年）, "
                                  "同意要加療期間年月日_至（月）, 同意要加療期間年月日_至（日）) "
                                  "VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
                   patientId, doctor, hospital, consent.era, consent.year, consent.month, consent.day, end.era,
                   end.year, end.month, end.day);
    }

    // Every doctor as "ID|name|hospital", by ID.
    QStringList doctorRows()
    {
        Statement st = month.prepare(QStringLiteral("SELECT 医師ID, 医師名, 病院名 FROM [M_主治者] ORDER BY 医師ID"));
        QStringList out;
        while (st.step())
            out << st.text(0) + u'|' + st.text(1) + u'|' + st.text(2);
        return out;
    }

    std::unique_ptr<TestInstall> install;
    Database month;
    std::vector<std::unique_ptr<doctors::DoctorWindow>> windows;
};

template<typename T = QWidget>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromUtf8(name));
    if (!c)
        ADD_FAILURE() << "no control " << name;
    return c;
}

// Chooses a mode item by its first character and presses Enter in the list.
inline void chooseMode(QWidget *w, QChar first)
{
    auto *list = child<QComboBox>(w, "処理区分");
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i).at(0) == first)
            list->setCurrentIndex(i);
    }
    QTest::keyClick(list, Qt::Key_Return);
}

inline void press(QWidget *w, const char *control, Qt::Key key)
{
    QTest::keyClick(child(w, control), key);
}

} // namespace kb::test
