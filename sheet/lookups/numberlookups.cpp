/*
 * Search dialogs that pick a welfare, postal or insurer number from its master table. Each class
 * describes itself in one LookupMembers value, from which lookupLayout derives the columns and
 * search boxes for ListDialog, while its queryPlan pairs the current condition with a table, a
 * column list and a sort order. The welfare and insurer dialogs list everything as they open; the
 * postal one waits for a condition and refuses too many hits. A query's column list must follow
 * the left-to-right order set by keyFirst, or values land under the wrong heading.
 */
#include "sheet/lookups/numberlookups.h"

#include "common/pickedkey.h"
#include "common/textentry.h"
#include "platform/messageservice.h"

#include <QApplication>
#include <QLineEdit>

namespace kb::sheet {

namespace {

const int ImeModeHiragana = 4;

ListLayout lookupLayout(const LookupMembers &m)
{
    ListLayout l;
    l.caption = m.caption;
    l.title = m.title;
    l.width = m.width;
    l.height = m.height;
    l.wholeWindow = true;
    // Leaves 720 beside the title in a narrow window; at the welfare width of 5550 that would be
    // 4830, so the cap of 4500 applies.
    l.titleWidth = qMin(4500, m.width - 720);
    l.pagingFocus = PagingFocus::FirstRow;
    const ListColumn key{m.keyCell, m.keyHeading, 0, m.keyWidth, QStringLiteral("ＭＳ Ｐ明朝"), false, true, true};
    const ListColumn name{m.nameCell, m.nameHeading, 0, m.nameWidth};
    l.columns = m.keyFirst ? QList<ListColumn>{key, name} : QList<ListColumn>{name, key};
    // Positions are set only after the column order is known. Welfare: the number at 270, the name
    // at 270 + 1600 = 1870, the scroll bar at 1870 + 3000 + 15 = 4885. Postal, with the address
    // first: 270, 5655 and 7270.
    l.columns[0].x = 270;
    l.columns[1].x = 270 + l.columns[0].width;
    l.scrollLeft = l.columns[1].x + l.columns[1].width + 15;
    // Ties each box to its column whatever the order of the boxes: with keyFirst false the number
    // is column 1 and the name column 0.
    const int keyIndex = m.keyFirst ? 0 : 1;
    const SearchBox number{m.numberBox, keyIndex, 0, ImeModeDisabled};
    const SearchBox nameBox{m.nameBox, 1 - keyIndex, 0, ImeModeHiragana};
    l.boxes = m.numberBoxFirst ? QList<SearchBox>{number, nameBox} : QList<SearchBox>{nameBox, number};
    return l;
}

// columns: the select list, in the order of the list's cells.
ListQueryPlan lookupQuery(const QString &table, const QString &columns, const QString &order,
                          const QList<SearchTerm> &terms)
{
    ListQueryPlan info;
    info.table = table;
    info.columns = columns;
    info.terms = terms;
    info.order = order;
    return info;
}

} // namespace

// The layout is built from the parameter because m_members is not yet initialised while the base
// class is constructed.
NumberLookup::NumberLookup(Database &db, const LookupMembers &members, QWidget *parent)
    : ListDialog(db, lookupLayout(members), parent)
    , m_members(members)
{
    build();
    // Focus goes to the box that comes first in the layout, and only after build().
    box(m_members.numberBoxFirst ? m_members.numberBox : m_members.nameBox)->setFocus();
}

QList<SearchTerm> NumberLookup::termsFromBoxes() const
{
    // The number term comes first even where the name box stands first; the pairing is by column
    // name, not by position.
    return likeTerms({{m_members.keyColumn, box(m_members.numberBox)->text()},
                      {m_members.nameColumn, box(m_members.nameBox)->text()}});
}

void NumberLookup::listAll()
{
    検索開始();
}

ListQueryPlan welfareListQuery(const QList<SearchTerm> &terms)
{
    // Sorting by length first puts "9" before "10", which a plain text sort would reverse.
    return lookupQuery(QStringLiteral("M_福祉番号"), QStringLiteral("福祉番号,市町村名"),
                       QStringLiteral("LEN(福祉番号),福祉番号"), terms);
}

ListQueryPlan postalListQuery(const QList<SearchTerm> &terms)
{
    // The address column stands left of the code.
    // "+" keeps the engine from walking the code index in order and testing
    // every address on the way: the hits are few, sorting them is cheap.
    return lookupQuery(QStringLiteral("M_郵便番号"), QStringLiteral("住所,郵便番号"), QStringLiteral("+郵便番号"), terms);
}

ListQueryPlan insurerListQuery(const QString &insuranceKind, const QList<SearchTerm> &terms)
{
    // Only this exact kind reads the separate table; any other value, an empty one included, falls
    // through to the general table.
    const QString table = insuranceKind == QStringLiteral("後期高齢者") ? QStringLiteral("M_保険者番号（後期高齢者）")
                                                                          : QStringLiteral("M_保険者番号");
    return lookupQuery(table, QStringLiteral("保険者番号,保険者名"), QStringLiteral("LEN(保険者番号),保険者番号"), terms);
}

// --- welfare numbers ---

NO_Fukushi_Frm::NO_Fukushi_Frm(Database &monthDb, QWidget *parent)
    : NumberLookup(monthDb,
                   {QStringLiteral("（まる福）福祉番号 検索画面"), QStringLiteral("福祉番号 検索画面"), 5550, 8400,
                    QStringLiteral("福祉番号"), QStringLiteral("市町村名"), QStringLiteral("Lab_福祉番号"),
                    QStringLiteral("Lab_市町村名"), QStringLiteral("福祉番号"), QStringLiteral("市町村名"), 1600, 3000,
                    true, QStringLiteral("福祉番号"), QStringLiteral("市町村名"), true},
                   parent)
{
    // Called here and not in NumberLookup's constructor, because during base construction a
    // virtual call would not reach this class's queryPlan.
    listAll();
}

QString NO_Fukushi_Frm::pick(Database &monthDb, QWidget *parent)
{
    // A new dialog for each pick, so no search text or list carries over from the last one.
    NO_Fukushi_Frm dialog(monthDb, parent);
    return runPickDialog(&dialog);
}

ListQueryPlan NO_Fukushi_Frm::queryPlan() const
{
    return welfareListQuery(condition());
}

// --- postal codes ---

NO_Zip_Frm::NO_Zip_Frm(Database &workDb, QWidget *parent)
    : NumberLookup(workDb,
                   {QStringLiteral("郵便番号 検索画面"), QStringLiteral("郵便番号 検索画面"), 7935, 8445,
                    QStringLiteral("郵便番号"), QStringLiteral("住所"), QStringLiteral("Lab_郵便番号"),
                    QStringLiteral("Lab_住所"), QStringLiteral("郵便番号"), QStringLiteral("住  所"), 1600, 5385, false,
                    QStringLiteral("郵便番号"), QStringLiteral("住所"), false},
                   parent)
{
}

QString NO_Zip_Frm::pick(Database &workDb, QWidget *parent)
{
    NO_Zip_Frm dialog(workDb, parent);
    return runPickDialog(&dialog);
}

ListQueryPlan NO_Zip_Frm::queryPlan() const
{
    return postalListQuery(condition());
}

// Refuses a search without terms, which would otherwise ask for the whole postal table, and puts
// the user back in the address box.
bool NO_Zip_Frm::allowSearch(const QList<SearchTerm> &terms)
{
    if (!terms.isEmpty())
        return true;
    MessageService::show(QStringLiteral("検索条件を指定して下さい。"), QStringLiteral("郵便番号検索"), MsgIcon::Critical,
                         MsgButtons::Ok, 1, this);
    box(QStringLiteral("住所"))->setFocus();
    return false;
}

bool NO_Zip_Frm::acceptHitCount(int count)
{
    // Exactly MaxHits hits are still accepted; one more is refused.
    if (count <= MaxHits)
        return true;
    MessageService::show(QStringLiteral("該当する検索結果が表示制限を超えました。\r\n検索条件を増やして下さい。"),
                         QStringLiteral("郵便番号検索"), MsgIcon::Critical, MsgButtons::Ok, 1, this);
    // Clears the status text so that none stays beside a refused result, then selects the address
    // so that typing replaces it.
    setStatus(QString());
    QLineEdit *address = box(QStringLiteral("住所"));
    address->setFocus();
    selectActiveText(address);
    return false;
}

// --- insurer numbers ---

NO_Hoken_Frm::NO_Hoken_Frm(Database &monthDb, const QString &insuranceKind, QWidget *parent)
    : NumberLookup(monthDb,
                   {QStringLiteral("保険者番号 検索画面"), QStringLiteral("保険者番号 検索画面"), 8040, 8400,
                    QStringLiteral("保険者番号"), QStringLiteral("保険者名"), QStringLiteral("Lab_保険者番号"),
                    QStringLiteral("Lab_保険者名"), QStringLiteral("保険者番号"), QStringLiteral("保険者名"), 1770, 5385,
                    true, QStringLiteral("保険者番号"), QStringLiteral("保険者名"), true},
                   parent)
    , m_insuranceKind(insuranceKind)
{
    // m_insuranceKind is set by now, and the first listing needs it: queryPlan chooses the table
    // by it.
    listAll();
}

QString NO_Hoken_Frm::pick(Database &monthDb, const QString &insuranceKind, QWidget *parent)
{
    NO_Hoken_Frm dialog(monthDb, insuranceKind, parent);
    return runPickDialog(&dialog);
}

ListQueryPlan NO_Hoken_Frm::queryPlan() const
{
    return insurerListQuery(m_insuranceKind, condition());
}

} // namespace kb::sheet
