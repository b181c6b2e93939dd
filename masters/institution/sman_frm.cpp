/*
 * Lays out the institution list in the shared list dialog and gives it its query. pick() makes a
 * dialog on the heap, runs it and returns the result. The constructor builds the cells first, then
 * fills them, and last puts the focus on the top row.
 */
#include "masters/institution/sman_frm.h"

#include "common/pickedkey.h"

namespace kb::institution {

namespace {

ListLayout pickerLayout()
{
    ListLayout l;
    l.caption = QStringLiteral("機関マスタ 検索画面");
    l.title = QStringLiteral("機関マスタ 検索");
    l.width = 6500;
    l.height = 5900;
    l.titleWidth = 3600;
    l.rows = sMan_Frm::Rows;
    l.scrolling = false;
    // Moves with Rows: 1455 + 375 × 9 = 4830.
    l.boxTop = 1455 + 375 * sMan_Frm::Rows;
    l.pagingFocus = PagingFocus::Unchanged;
    l.defaultSort = 1;
    ListColumn name;
    name.cellName = QStringLiteral("Lab_施術者名");
    name.heading = QStringLiteral("施術者名");
    name.x = 240;
    name.width = 4300;
    ListColumn id;
    id.cellName = QStringLiteral("Lab_ID");
    id.heading = QStringLiteral("ID");
    id.x = 4560;
    id.width = 1500;
    id.key = true;
    l.columns = {name, id};
    return l;
}

} // namespace

QString sMan_Frm::pick(Database &monthDb, QWidget *parent)
{
    auto *dialog = new sMan_Frm(monthDb, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return runPickDialog(dialog);
}

sMan_Frm::sMan_Frm(Database &monthDb, QWidget *parent) : ListDialog(monthDb, pickerLayout(), parent)
{
    setObjectName(QStringLiteral("sMan_Frm"));
    build();
    openList();
    focusRow(0);
}

ListQueryPlan sMan_Frm::queryPlan() const
{
    ListQueryPlan info;
    info.table = QStringLiteral("M_機関");
    // In SQL, || with a NULL operand gives NULL; COALESCE leaves a nameless institution as one
    // blank instead.
    info.columns = QStringLiteral("' ' || COALESCE([施術者名], ''), [機関ID]");
    info.order = QStringLiteral("[機関ID]");
    return info;
}

} // namespace kb::institution
