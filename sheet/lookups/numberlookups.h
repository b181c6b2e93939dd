#pragma once

#include "common/listdialog.h"

namespace kb::sheet {

// What tells the three number lookups apart.
struct LookupMembers
{
    QString caption, title;
    int width = 0, height = 0;          // twips
    QString keyColumn, nameColumn;      // table columns: the key handed back, the name shown
    QString keyCell, nameCell;          // Lab_福祉番号, Lab_市町村名
    QString keyHeading, nameHeading;
    int keyWidth = 0, nameWidth = 0;
    bool keyFirst = true;               // the key column stands left of the name column
    QString numberBox, nameBox;         // search boxes
    bool numberBoxFirst = true;         // tab order
};

// The welfare-number, postal-code and insurer-number lookups of the sheet
// windows: a key column and a name column, two search boxes, the whole table
// listed at opening (the postal lookup lists nothing until it is given a
// condition). Each opening is a new dialog, discarded when it closes.
class NumberLookup : public ListDialog
{
    Q_OBJECT

protected:
    NumberLookup(Database &db, const LookupMembers &members, QWidget *parent);
    QList<SearchTerm> termsFromBoxes() const override;
    // Lists the whole table: the opening of the welfare and insurer lookups.
    void listAll();

    const LookupMembers m_members;
};

// M_福祉番号, ordered by the length of the number, then the number.
class NO_Fukushi_Frm : public NumberLookup
{
    Q_OBJECT

public:
    // F1 in the welfare-number box: the picked 福祉番号, or "" for no choice.
    static QString pick(Database &monthDb, QWidget *parent = nullptr);
    explicit NO_Fukushi_Frm(Database &monthDb, QWidget *parent = nullptr);

protected:
    ListQueryPlan queryPlan() const override;
};

// M_郵便番号 of the work database: a search needs a condition and may find at
// most 300 rows.
class NO_Zip_Frm : public NumberLookup
{
    Q_OBJECT

public:
    static constexpr int MaxHits = 300;
    // F1 in a postal-code box: the picked 郵便番号, or "" for no choice.
    static QString pick(Database &workDb, QWidget *parent = nullptr);
    explicit NO_Zip_Frm(Database &workDb, QWidget *parent = nullptr);

protected:
    ListQueryPlan queryPlan() const override;
    bool allowSearch(const QList<SearchTerm> &terms) override;
    bool acceptHitCount(int count) override;
};

// M_保険者番号, or M_保険者番号（後期高齢者） while the sheet's insurance kind
// reads "後期高齢者".
class NO_Hoken_Frm : public NumberLookup
{
    Q_OBJECT

public:
    // F1 in an insurer-number box, told the main window's 保険種別 text: the
    // picked 保険者番号, or "" for no choice.
    static QString pick(Database &monthDb, const QString &insuranceKind, QWidget *parent = nullptr);
    NO_Hoken_Frm(Database &monthDb, const QString &insuranceKind, QWidget *parent = nullptr);

protected:
    ListQueryPlan queryPlan() const override;

private:
    QString m_insuranceKind;
};

// The queries of the three lookups for a condition.
ListQueryPlan welfareListQuery(const QList<SearchTerm> &terms);
ListQueryPlan postalListQuery(const QList<SearchTerm> &terms);
ListQueryPlan insurerListQuery(const QString &insuranceKind, const QList<SearchTerm> &terms);

} // namespace kb::sheet
