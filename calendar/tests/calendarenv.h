#pragma once

#include "calendar/calendarwindow.h"
#include "common/apppaths.h"
#include "common/formparts.h"
#include "platform/messageservice.h"
#include "storedsheet/save/rowwriter.h"
#include "testsupport/programenv.h"
#include "testsupport/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kb::calendar::test {

// One stored day of a test sheet: day number and its calendar values.
struct Day
{
    int day;
    QVariant 施術 = 1; // a number, or a text as stored (so are 施術B, 温罨 and group)
    QVariant 施術B = 0;
    QVariant 温罨 = 0;
    QString place = QString();
    QVariant group = 0;
    QVariant order = 0; // 往療順: a number, or a text as stored
};

// An installation of October 2024 (Tuesday the 1st, 31 days) with institution
// 1 and another institution 2, scripted message boxes, the program's end
// observed instead of done, and calendar windows started on it.
class CalendarEnv : public kb::test::ScriptedProgram
{
public:
    explicit CalendarEnv(const QStringList &furtherPractitioners = {}, const QDate &month = QDate(2024, 10, 1))
    {
        install = std::make_unique<kb::test::TestInstall>(month);
        GetApplicationPath();
        Database d = db();
        for (int id : {1, 2}) {
            QStringList columns = {QStringLiteral("機関ID"), QStringLiteral("施術者名"), QStringLiteral("所在地")};
            QVariantList values = {id, id == 1 ? QStringLiteral("山田 太郎") : QStringLiteral("別 施術者"),
                                   QStringLiteral("岬野県海辺市港町1-2-3")};
            for (int n = 0; id == 1 && n < furtherPractitioners.size(); ++n) {
                columns.append(QStringLiteral("往療施術者名%1").arg(n + 1));
                values.append(furtherPractitioners[n]);
            }
            sheet::insertColumns(d, QStringLiteral("M_機関"), columns, values);
        }
    }
    ~CalendarEnv() { windows.clear(); }

    Database db() const { return install->openMonth(); }

    // A sheet of institution 1 (massage, 3 regions, no home visits) with the
    // given columns replaced, and an empty calendar row unless days are given
    // (withCalendar false: no calendar rows at all).
    void addSheet(const QString &id, const QVariantMap &columns = {}, const QList<Day> &days = {},
                  bool withCalendar = true)
    {
        QVariantMap row = {{QStringLiteral("患者ID"), id},
                           {QStringLiteral("患者名"), QStringLiteral("患者") + id},
                           {QStringLiteral("施術種別"), 0},
                           {QStringLiteral("保険種別ｺｰﾄﾞ"), 1},
                           {QStringLiteral("負担割合"), 1},
                           {QStringLiteral("ﾏｯｻｰｼﾞ部位数"), 3},
                           {QStringLiteral("ﾏｯｻｰｼﾞ部位数2"), 0},
                           {QStringLiteral("変形徒手肢数"), 0},
                           {QStringLiteral("温罨法等"), 0},
                           {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 0},
                           {QStringLiteral("鍼灸電療"), QStringLiteral("000")},
                           {QStringLiteral("往療種別"), 0},
                           {QStringLiteral("施術所距離"), 0.0},
                           {QStringLiteral("集計月度"), QStringLiteral("2024-10-01")},
                           {QStringLiteral("レセプト回数"), 1},
                           {QStringLiteral("返戻FLG"), 0},
                           {QStringLiteral("初検料FLG"), 0},
                           {QStringLiteral("一括出力FLG"), 0},
                           {QStringLiteral("機関ID"), 1}};
        for (auto it = columns.cbegin(); it != columns.cend(); ++it)
            row.insert(it.key(), it.value());
        Database d = db();
        sheet::insertColumns(d, QStringLiteral("E_受療者票"), row.keys(), row.values());
        if (!withCalendar)
            return;
        QStringList first = {QStringLiteral("患者ID")}, second = {QStringLiteral("患者ID")};
        QVariantList firstValues = {id}, secondValues = {id};
        for (const Day &day : days) {
            const QString n = QString::number(day.day);
            first << QStringLiteral("施術") + n << QStringLiteral("施術B") + n << QStringLiteral("温罨") + n
                  << QStringLiteral("前患家名") + n;
            firstValues << day.施術 << day.施術B << day.温罨 << day.place;
            second << QStringLiteral("往療順") + n << QStringLiteral("同一算定") + n;
            secondValues << day.order << day.group;
        }
        sheet::insertColumns(d, QStringLiteral("E_受療者票（施術）"), first, firstValues);
        sheet::insertColumns(d, QStringLiteral("E_受療者票（往療順）"), second, secondValues);
    }

    void addPlace(const QString &id, int row, const QString &name, double distance, const QString &address = {})
    {
        Database d = db();
        sheet::insertColumns(d, QStringLiteral("E_往療"),
                             {QStringLiteral("患者ID"), QStringLiteral("行"), QStringLiteral("前患家名"),
                              QStringLiteral("住所"), QStringLiteral("距離")},
                             {id, row, name, address.isEmpty() ? name + QStringLiteral("の住所") : address, distance});
    }

    // The illness row with the first visit (era code, year, month, day) and a consent period.
    void addIllness(const QString &id, int era, int year, int month, int day, const QVariantMap &more = {})
    {
        QVariantMap row = {{QStringLiteral("患者ID"), id},
                           {QStringLiteral("傷病名"), QStringLiteral("腰痛症")},
                           {QStringLiteral("施術報告書FLG"), 1},
                           {QStringLiteral("初療年月日（年号）"), era},
                           {QStringLiteral("初療年月日（年）"), year},
                           {QStringLiteral("初療年月日（月）"), month},
                           {QStringLiteral("初療年月日（日）"), day}};
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            row.insert(it.key(), it.value());
        Database d = db();
        sheet::insertColumns(d, QStringLiteral("E_受療者票（傷病等）"), row.keys(), row.values());
    }

    // Starts a calendar window; nullptr when its start-up ended the program.
    CalendarWindow *start() { return kb::test::startWindow(windows); }

    // Starts a window and loads a patient by Enter in 患者ID.
    CalendarWindow *load(const QString &id)
    {
        CalendarWindow *w = start();
        if (!w)
            return nullptr;
        enterId(w, id);
        return w;
    }

    static void enterId(CalendarWindow *w, const QString &id)
    {
        auto *edit = w->findChild<QLineEdit *>(QStringLiteral("患者ID"));
        edit->setText(id);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
    }

    std::unique_ptr<kb::test::TestInstall> install;
    std::vector<std::unique_ptr<CalendarWindow>> windows;
};

template<typename T = QWidget>
T *control(QWidget *w, const QString &name)
{
    T *c = w->findChild<T *>(name);
    EXPECT_NE(c, nullptr) << qPrintable(name);
    return c;
}

template<typename T = QWidget>
T *dayControl(QWidget *w, const char *array, int index)
{
    return control<T>(w, QString::fromUtf8(array) + QLatin1Char('_') + QString::number(index));
}

using kb::test::focusName;

// Colours as the forms give them, for comparisons.
inline QColor fore(QWidget *w) { return w->palette().color(QPalette::ButtonText); }
inline QColor back(QWidget *w) { return w->palette().color(QPalette::Window); }

// The grid's rows as texts joined by "|".
inline QStringList gridRows(QWidget *w)
{
    auto *grid = control<QTableWidget>(w, QStringLiteral("MSHFlexGrid"));
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            cells.append(grid->item(r, c) ? grid->item(r, c)->text() : QString());
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

} // namespace kb::calendar::test
