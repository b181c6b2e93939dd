/*
 * Describes three fee screens as data: the place, text and colour of their labels and cells, the
 * moves of the keys, the cells tested for zero and, for massage and acupuncture, how cells map to
 * table columns. Each builder fills one FeeTableProgram, which an accessor builds on its first
 * call and then hands out again. The cell name, made by arrayCell and prefixed, holds the parts
 * together: navigation, zero checks and captions find a cell by that string alone, so a renamed
 * cell must be renamed in all of them. The lookups at the end only read the finished description.
 */
#include "masters/feetables/feetableprogram.h"

namespace kb::feetables {

namespace {

// Colours of the forms (&H00BBGGRR).
constexpr unsigned OrdinaryBack = 0x00804000;
constexpr unsigned CompensationBack = 0x00800080;
constexpr unsigned ReportBack = 0x00808000;
constexpr unsigned White = 0x00FFFFFF;
constexpr unsigned DarkBlue = 0x00800000;
// Not a colour: its top byte is set, which no &H00BBGGRR value has. The unboxed notes written in
// DarkBlue use it.
constexpr unsigned NoBack = 0xFFFFFFFF;

// These strings are constructed at run time, as is VisitHeadings below. The accessors must
// therefore not be called while another file's globals are being initialised, when these may not
// exist yet; from main onwards they are ready.
const QString FrameName = QStringLiteral("Frame");
const QString Frame1Name = QStringLiteral("Frame1");

QString prefixed(const QString &name) { return QString::fromUtf16(CompensationPrefix) + name; }

// The reverse of prefixed. A name without the prefix comes back unchanged, so a cell of either
// block can be passed in.
QString bare(const QString &name)
{
    const QString prefix = QString::fromUtf16(CompensationPrefix);
    return name.startsWith(prefix) ? name.mid(prefix.size()) : name;
}

// The cells of one grid and its add-on block, by array and cell names.
struct GridNames
{
    // Left to right, without the row index that arrayCell adds. Enter follows this order, and the
    // list must not be empty, because frameNavigation takes its first entry as the way into the
    // grid.
    QStringList columns;
    // Top to bottom, as full cell names without an index. The list may be empty; Enter then goes
    // from the last grid cell straight to the other grid.
    QStringList addOns;
};

void put(NavigationTable &nav, const QString &field, NavKey key, const QString &target)
{
    // Leaves out a move that has no target or leads back to the same cell, so a pair missing from
    // the table means that the key moves nowhere. The first cell thus gets no Esc entry here, and
    // buildHomeVisit can add its own.
    if (!target.isEmpty() && target != field)
        nav.insert({field, int(key)}, target);
}

// The frame's rules of Enter, Down, Up and Esc over the two grids and their
// add-on blocks: Enter runs row by row through a grid, then its add-ons, then
// the other grid; Down and Up keep to a column (or to the add-on cells) and
// cross between the grids; Esc goes to the first cell.
NavigationTable frameNavigation(const GridNames &ordinary, const GridNames &compensation, int rows)
{
    NavigationTable nav;
    const QString first = arrayCell(ordinary.columns.first(), 0);
    const QString compensationFirst = arrayCell(compensation.columns.first(), 0);
    for (const bool isOrdinary : {true, false}) {
        const GridNames &g = isOrdinary ? ordinary : compensation;
        const GridNames &other = isOrdinary ? compensation : ordinary;
        for (int i = 0; i < rows; ++i) {
            for (int c = 0; c < g.columns.size(); ++c) {
                const QString &column = g.columns[c];
                const QString cell = arrayCell(column, i);
                QString enter;
                // Next column, else next row, else the add-ons, else the other grid. With the six
                // columns and two rows of acupuncture, 初回_0 goes to 通所_0, 訪問4_0 to 初回_1, and 訪問4_1
                // to 電療料.
                if (c + 1 < g.columns.size())
                    enter = arrayCell(g.columns[c + 1], i);
                else if (i + 1 < rows)
                    enter = arrayCell(g.columns.first(), i + 1);
                else if (!g.addOns.isEmpty())
                    enter = g.addOns.first();
                else
                    enter = isOrdinary ? compensationFirst : first;
                QString down;
                QString up;
                // The grids are crossed by column name, not by position on the screen. In the
                // massage form, Down from 通所_4 reaches the compensation 通所 cell of row 0, although
                // that one stands a place further right.
                if (i + 1 < rows)
                    down = arrayCell(column, i + 1);
                else if (isOrdinary && other.columns.contains(prefixed(column)))
                    down = arrayCell(prefixed(column), 0);
                // A compensation column without an ordinary counterpart, such as 初回 in the massage
                // form, gets no Up entry in its first row.
                if (i > 0)
                    up = arrayCell(column, i - 1);
                else if (!isOrdinary && other.columns.contains(bare(column)))
                    up = arrayCell(bare(column), rows - 1);
                put(nav, cell, NavKey::Enter, enter);
                put(nav, cell, NavKey::Down, down);
                put(nav, cell, NavKey::Up, up);
                put(nav, cell, NavKey::Escape, first);
            }
        }
        for (int k = 0; k < g.addOns.size(); ++k) {
            const QString &cell = g.addOns[k];
            const bool last = k + 1 == g.addOns.size();
            // The last ordinary add-on leads into the compensation grid and the last compensation
            // one back to the first cell, which closes the round of Enter.
            put(nav, cell, NavKey::Enter, !last ? g.addOns[k + 1] : isOrdinary ? compensationFirst : first);
            // Down and Up link add-ons with add-ons, not with grid cells. The last ordinary one
            // goes down to the first compensation one; below the last compensation one there is
            // nothing.
            put(nav, cell, NavKey::Down, !last ? g.addOns[k + 1] : isOrdinary ? other.addOns.value(0) : QString());
            // When the other block has no add-ons the index is -1; value() then gives an empty
            // string, which put drops. Indexing with [] would be out of range here.
            put(nav, cell, NavKey::Up, k > 0 ? g.addOns[k - 1] : isOrdinary ? QString() : other.addOns.value(other.addOns.size() - 1));
            put(nav, cell, NavKey::Escape, first);
        }
    }
    return nav;
}

LabelInfo label(const QString &name, const QString &text, const QString &parent, QRect rect, unsigned back,
                unsigned fore = White, bool boxed = true)
{
    return {name, text, parent, rect, back, fore, boxed};
}

// The zero checks of the frame: each grid row (the focus on the row's first
// cell), then each add-on block (the focus on its first zero cell).
QList<ZeroCheck> rowChecks(const QStringList &tested, const QString &firstColumn, int rows)
{
    // The focus cell need not be one of the tested cells: the compensation rows of the massage
    // form test 通所 to 訪問4, but their focus is on 初回.
    QList<ZeroCheck> checks;
    for (int i = 0; i < rows; ++i) {
        ZeroCheck check;
        for (const QString &column : tested)
            check.cells.append(arrayCell(column, i));
        check.focus = arrayCell(firstColumn, i);
        checks.append(check);
    }
    return checks;
}

// The labels and cells of one grid of the massage and acupuncture screens:
// six column places from x 960, rows 435 twips apart.
void addGridCells(FeeTableProgram &p, const QStringList &columns, Grid grid, int firstColumnPlace, int top)
{
    static const int xs[] = {960, 1950, 2940, 3930, 4920, 5910};
    // Reads p.rows, so a builder must set it before this call. firstColumnPlace plus the number of
    // columns must not exceed six, the size of xs.
    for (int i = 0; i < p.rows; ++i) {
        for (int c = 0; c < columns.size(); ++c) {
            CellInfo cell;
            cell.name = arrayCell(columns[c], i);
            cell.parent = FrameName;
            // The pitch is 990 by 435 and the cell 1000 by 450, so neighbours overlap by 10 and 15
            // twips and leave no gap. With top 1290, row 4 starts at 3030.
            cell.rect = QRect(xs[firstColumnPlace + c], top + 435 * i, 1000, 450);
            cell.grid = grid;
            cell.row = i;
            p.cells.append(cell);
        }
    }
}

// labelIndex belongs to the caller and counts on through its whole form, which keeps the Label
// names unique across both blocks. In the massage form the headings take 0 to 4, the add-ons 5 to
// 7, then the compensation headings 8 to 13 and its add-ons 14 to 16. A label put in between
// shifts the names of those after it.
void addColumnHeadings(FeeTableProgram &p, const QStringList &texts, int firstColumnPlace, int top, unsigned back,
                       int &labelIndex)
{
    static const int xs[] = {960, 1950, 2940, 3930, 4920, 5910};
    for (int c = 0; c < texts.size(); ++c)
        p.labels.append(label(arrayCell(QStringLiteral("Label"), labelIndex++), texts[c], FrameName,
                              QRect(xs[firstColumnPlace + c], top, 1005, 375), back));
}

// For a cell outside the grid rows: grid and row are left at the defaults of CellInfo. The name is
// used as given, without an index.
CellInfo singleCell(const QString &name, const QString &parent, QRect rect, int maxLength = 10)
{
    CellInfo cell;
    cell.name = name;
    cell.parent = parent;
    cell.rect = rect;
    cell.maxLength = maxLength;
    return cell;
}

// The texts on the screen, with full-width digits, while visitColumns holds the names with
// half-width ones. Both must keep the same order and length, since cellCaption looks up the
// position in one and reads the text from the other.
const QString VisitHeadings[] = {QStringLiteral("通所"), QStringLiteral("訪問１"), QStringLiteral("訪問２"),
                                 QStringLiteral("訪問３"), QStringLiteral("訪問４")};

QStringList visitHeadings()
{
    return QStringList(std::begin(VisitHeadings), std::end(VisitHeadings));
}

// These names serve twice, as the stem of cell names and, through priceColumns, as columns of the
// table. Changing one for the sake of the screen would also change the column addressed.
QStringList visitColumns()
{
    return {QStringLiteral("通所"), QStringLiteral("訪問1"), QStringLiteral("訪問2"), QStringLiteral("訪問3"),
            QStringLiteral("訪問4")};
}

QStringList withPrefix(const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        out.append(prefixed(n));
    return out;
}

// The price columns both keyed tables share, from the cells of the same names:
// 初回料金 (from 初回; in the ordinary grid only when it has that column), 通所
// and 訪問1 to 訪問4.
QList<AmountColumn> priceColumns(bool ordinaryFirstVisit)
{
    const QString first = QStringLiteral("初回");
    // The fields are the table column, the ordinary cell, the compensation cell and the add-on
    // mark. An empty ordinary cell means that the ordinary grid has no such column. The cell names
    // are stems here, still without a row index.
    QList<AmountColumn> columns = {{QStringLiteral("初回料金"), ordinaryFirstVisit ? first : QString(), prefixed(first), false}};
    for (const QString &c : visitColumns())
        columns.append({c, c, prefixed(c), false});
    return columns;
}

AmountColumn addOnColumn(const QString &column, const QString &cell)
{
    // Unlike a price column, this names a complete cell: a block has one such cell, whatever the
    // number of its rows.
    return {column, cell, prefixed(cell), true};
}

void setCommonTexts(FeeTableProgram &p, const QString &caption, bool bareRunningText)
{
    p.caption = caption;
    // The brackets around the choice are needed: + binds tighter than ?:, so without them the
    // closing words would be added to the quoted caption only.
    p.alreadyRunningText = (bareRunningText ? caption : QStringLiteral("『") + caption + QStringLiteral("』"))
                           + QStringLiteral("は既に開かれています。");
    p.successText = QStringLiteral("正常に登録されました。");
}

FeeTableProgram buildMassage()
{
    FeeTableProgram p;
    p.kind = ProgramKind::Massage;
    setCommonTexts(p, QStringLiteral("単価表（手技）"), false);
    p.tableName = QStringLiteral("M_マッサージ料金");
    p.loadStatus = QStringLiteral("※※ マッサージ料金 読込中 ※※");
    p.client = QSize(11925, 9285);
    p.titleRect = QRect(465, 330, 4335, 435);
    p.saveButtonRect = QRect(8070, 255, 1700, 700);
    p.escButtonRect = QRect(9885, 255, 1750, 700);
    p.frameRect = QRect(255, 1125, 11350, 7455);
    p.rows = 5;

    // The ordinary grid has five columns and the compensation grid six, with 初回 in front. Each
    // grid's headings must list the same columns in the same order as its cells.
    const QStringList ordinary = visitColumns();
    const QStringList compensation = withPrefix(QStringList{QStringLiteral("初回")} + visitColumns());
    // This order is also that of addOnTexts and of the tops further down, which are all read with
    // the same index k. It is the order of Enter as well.
    const QStringList ordinaryAddOns = {QStringLiteral("変形徒手"), QStringLiteral("温罨法"), QStringLiteral("温電法")};
    const QStringList compensationAddOns = withPrefix(ordinaryAddOns);
    const QStringList addOnTexts = {QStringLiteral("変形徒手矯正術（1肢）"), QStringLiteral("温罨法"),
                                    QStringLiteral("温罨法・電気光線器具")};

    int labelIndex = 0;
    // The ordinary block.
    p.labels.append(label(QStringLiteral("lbl_通常"), QStringLiteral("通    常"), FrameName, QRect(960, 480, 4965, 420),
                          OrdinaryBack));
    p.labels.append(label(QStringLiteral("lbl_部位"), QStringLiteral("　　　　部位"), FrameName,
                          QRect(300, 480, 660, 795), OrdinaryBack));
    addColumnHeadings(p, visitHeadings(), 0, 900, OrdinaryBack, labelIndex);
    for (int i = 0; i < 5; ++i)
        p.labels.append(label(arrayCell(QStringLiteral("部位数"), i), QString::number(i + 1), FrameName,
                              QRect(300, 1290 + 435 * i, 660, 435), OrdinaryBack));
    // Starts at place 0 although 初回 is missing, so 通所 stands at x 960 here and at x 1950 in the
    // compensation grid.
    addGridCells(p, ordinary, Grid::Ordinary, 0, 1290);
    p.labels.append(label(QStringLiteral("lbl_加算"), QStringLiteral("　加　　算"), FrameName,
                          QRect(6105, 2130, 435, 1350), OrdinaryBack));
    // Listed one by one because the cells are 435 apart and their labels 450: the labels start at
    // 2130, 2580 and 3030, the cells at 2145, 2580 and 3015.
    static const int ordinaryAddOnTops[] = {2145, 2580, 3015};
    for (int k = 0; k < 3; ++k) {
        p.labels.append(label(arrayCell(QStringLiteral("Label"), labelIndex++), addOnTexts[k], FrameName,
                              QRect(6525, 2130 + 450 * k, 2520, 450), OrdinaryBack));
        p.cells.append(singleCell(ordinaryAddOns[k], FrameName, QRect(9045, ordinaryAddOnTops[k], 1000, 450)));
    }
    p.labels.append(label(QStringLiteral("lbl_注記"), QStringLiteral("※通常料金には　『初回料金』はありません。"),
                          FrameName, QRect(285, 3570, 3690, 195), NoBack, DarkBlue, false));
    // The workers'-compensation block.
    p.labels.append(label(QStringLiteral("lbl_労災"), QStringLiteral("労災料金"), FrameName, QRect(960, 4110, 5955, 420),
                          CompensationBack));
    p.labels.append(label(QStringLiteral("lbl_労災_部位"), QStringLiteral("　　　　部位"), FrameName,
                          QRect(300, 4110, 660, 795), CompensationBack));
    addColumnHeadings(p, QStringList{QStringLiteral("初回")} + visitHeadings(), 0, 4530, CompensationBack, labelIndex);
    // The names run on from 5 to stay apart from the ordinary row labels, while the text shown
    // starts at 1 again.
    for (int i = 0; i < 5; ++i)
        p.labels.append(label(arrayCell(QStringLiteral("部位数"), 5 + i), QString::number(i + 1), FrameName,
                              QRect(300, 4920 + 435 * i, 660, 435), CompensationBack));
    addGridCells(p, compensation, Grid::Compensation, 0, 4920);
    p.labels.append(label(QStringLiteral("lbl_労災_加算"), QStringLiteral("　加　　算"), FrameName,
                          QRect(7095, 5745, 435, 1350), CompensationBack));
    static const int compensationAddOnTops[] = {5760, 6195, 6630};
    for (int k = 0; k < 3; ++k) {
        p.labels.append(label(arrayCell(QStringLiteral("Label"), labelIndex++), addOnTexts[k], FrameName,
                              QRect(7515, 5745 + 450 * k, 2520, 450), CompensationBack));
        p.cells.append(singleCell(compensationAddOns[k], FrameName,
                                  QRect(10035, compensationAddOnTops[k], 1000, 450)));
    }
    p.firstCell = arrayCell(QStringLiteral("通所"), 0);
    p.navigation = frameNavigation({ordinary, ordinaryAddOns}, {compensation, compensationAddOns}, p.rows);
    // Twelve checks in screen order: five ordinary rows, five compensation rows and the two add-on
    // blocks. The compensation 初回 cells are not among the tested ones.
    p.zeroChecks = rowChecks(ordinary, ordinary.first(), p.rows)
                   + rowChecks(withPrefix(visitColumns()), compensation.first(), p.rows);
    p.zeroChecks.append({ordinaryAddOns, QString()});
    p.zeroChecks.append({compensationAddOns, QString()});

    p.table.name = p.tableName;
    p.table.keyColumn = QStringLiteral("部位数");
    // The ordinary rows have no first-visit price: their 初回料金 is saved as 0.
    p.table.columns = priceColumns(false) + QList<AmountColumn>{
        addOnColumn(QStringLiteral("温罨料金"), QStringLiteral("温罨法")),
        addOnColumn(QStringLiteral("温電料金"), QStringLiteral("温電法")),
        addOnColumn(QStringLiteral("変形徒手料金"), QStringLiteral("変形徒手")),
    };
    return p;
}

FeeTableProgram buildAcupuncture()
{
    FeeTableProgram p;
    p.kind = ProgramKind::Acupuncture;
    setCommonTexts(p, QStringLiteral("単価表（刺針）"), false);
    p.tableName = QStringLiteral("M_鍼灸料金");
    p.loadStatus = QStringLiteral("※※ 鍼灸料金 読込中 ※※");
    p.client = QSize(11925, 9285);
    p.titleRect = QRect(465, 330, 3195, 435);
    p.saveButtonRect = QRect(8070, 255, 1600, 700);
    p.escButtonRect = QRect(9885, 255, 1750, 700);
    p.frameRect = QRect(255, 1125, 11350, 7455);
    p.rows = 2;

    const QStringList ordinary = QStringList{QStringLiteral("初回")} + visitColumns();
    const QStringList compensation = withPrefix(ordinary);
    const QStringList headings = QStringList{QStringLiteral("初回")} + visitHeadings();
    int labelIndex = 0;
    // One pass for each block, differing in prefix, colour, tops and cell names. The ordinary pass
    // comes first, so its labels get Label_0 to Label_6 and the compensation ones Label_7 to
    // Label_13.
    for (const bool isOrdinary : {true, false}) {
        const unsigned back = isOrdinary ? OrdinaryBack : CompensationBack;
        const int top = isOrdinary ? 480 : 4110;
        const int rowTop = isOrdinary ? 1290 : 4920;
        const QString prefix = isOrdinary ? QString() : QString::fromUtf16(CompensationPrefix);
        p.labels.append(label(QStringLiteral("lbl_") + prefix + QStringLiteral("見出し"),
                              isOrdinary ? QStringLiteral("通    常") : QStringLiteral("労災料金"), FrameName,
                              QRect(960, top, 5955, 420), back));
        p.labels.append(label(QStringLiteral("lbl_") + prefix + QStringLiteral("施術"), QStringLiteral("　　　　施術"),
                              FrameName, QRect(300, top, 660, 795), back));
        addColumnHeadings(p, headings, 0, top + 420, back, labelIndex);
        for (int i = 0; i < 2; ++i)
            p.labels.append(label(arrayCell(QStringLiteral("部位数"), (isOrdinary ? 0 : 2) + i),
                                  QString::number(i + 1) + QStringLiteral("術"), FrameName,
                                  QRect(300, rowTop + 435 * i, 660, 435), back));
        addGridCells(p, isOrdinary ? ordinary : compensation, isOrdinary ? Grid::Ordinary : Grid::Compensation, 0,
                     rowTop);
        p.labels.append(label(arrayCell(QStringLiteral("Label"), labelIndex++), QStringLiteral("（加算）　電療料"),
                              FrameName, QRect(7260, rowTop + 435, 2520, 465), back));
        // Level with the second grid row: 1290 + 435 = 1725 in the ordinary block and 4920 + 435 =
        // 5355 in the other.
        p.cells.append(singleCell(prefix + QStringLiteral("電療料"), FrameName, QRect(9780, rowTop + 435, 1000, 450)));
    }

    p.firstCell = arrayCell(QStringLiteral("初回"), 0);
    p.navigation = frameNavigation({ordinary, {QStringLiteral("電療料")}},
                                   {compensation, {prefixed(QStringLiteral("電療料"))}}, p.rows);
    // Both grids test all six columns, 初回 included, unlike the massage form. With the two add-on
    // cells this makes six checks.
    p.zeroChecks = rowChecks(ordinary, ordinary.first(), p.rows) + rowChecks(compensation, compensation.first(), p.rows);
    p.zeroChecks.append({{QStringLiteral("電療料")}, QString()});
    p.zeroChecks.append({{prefixed(QStringLiteral("電療料"))}, QString()});

    p.table.name = p.tableName;
    p.table.keyColumn = QStringLiteral("術数");
    p.table.keyIsMoney = true;
    p.table.columns = priceColumns(true) + QList<AmountColumn>{
        addOnColumn(QStringLiteral("電療料金"), QStringLiteral("電療料")),
    };
    return p;
}

FeeTableProgram buildHomeVisit()
{
    FeeTableProgram p;
    p.kind = ProgramKind::HomeVisit;
    setCommonTexts(p, QStringLiteral("単価表（出張）"), true);
    // Replaces the text that setCommonTexts has just set, so it must stay after that call.
    p.successText = QStringLiteral("正常に登録されました\r\n単価表を終了します");
    // Only the table name is given for this form; p.table keeps its defaults, with no column
    // mapping.
    p.tableName = QStringLiteral("M_往療料金");
    p.client = QSize(11925, 9210);
    p.titleRect = QRect(450, 330, 3195, 435);
    p.saveButtonRect = QRect(8070, 255, 1600, 700);
    p.escButtonRect = QRect(9885, 255, 1750, 700);
    p.frameRect = QRect(255, 1125, 11350, 5460);
    p.frame1Rect = QRect(255, 6765, 9765, 1725);
    p.rows = 2;

    const QStringList columns = {QStringLiteral("開始距離"), QStringLiteral("終了距離"), QStringLiteral("料金")};
    static const int xs[] = {825, 1890, 2955};
    static const int widths[] = {1080, 1080, 1200};
    const QStringList headings = {QStringLiteral("行"), QStringLiteral("開始距離"), QStringLiteral("終了距離"),
                                  QStringLiteral("料金")};
    static const int headingXs[] = {300, 825, 1890, 2955};
    static const int headingWidths[] = {525, 1080, 1080, 1215};
    int labelIndex = 0;
    for (const bool isOrdinary : {true, false}) {
        const unsigned back = isOrdinary ? OrdinaryBack : CompensationBack;
        const QString prefix = isOrdinary ? QString() : QString::fromUtf16(CompensationPrefix);
        const int top = isOrdinary ? 480 : 3315;
        p.labels.append(label(QStringLiteral("lbl_") + prefix + QStringLiteral("見出し"),
                              isOrdinary ? QStringLiteral("通    常") : QStringLiteral("労働災害"), FrameName,
                              QRect(300, top, 3870, 420), back));
        for (int c = 0; c < 4; ++c)
            p.labels.append(label(arrayCell(QStringLiteral("Label"), labelIndex++), headings[c], FrameName,
                                  QRect(headingXs[c], top + 420, headingWidths[c], 375), back));
        // The first index is the block, the second the row. In both blocks the row numbers are 450
        // apart and the cells 435, so the second row's cells start 15 twips above its number.
        const int rowNumberTops[2][2] = {{1290, 1740}, {4125, 4575}};
        const int cellTops[2][2] = {{1290, 1725}, {4125, 4560}};
        const int g = isOrdinary ? 0 : 1;
        for (int i = 0; i < 2; ++i) {
            p.labels.append(label(arrayCell(prefix + QStringLiteral("行"), i), QString::number(i + 1), FrameName,
                                  QRect(300, rowNumberTops[g][i], 525, 450), back));
            for (int c = 0; c < 3; ++c) {
                CellInfo cell;
                cell.name = arrayCell(prefix + columns[c], i);
                cell.parent = FrameName;
                cell.rect = QRect(xs[c], cellTops[g][i], widths[c], 450);
                cell.grid = isOrdinary ? Grid::Ordinary : Grid::Compensation;
                cell.row = i;
                // The first two columns are distances and take four characters, enough for "12.5";
                // the fee column takes ten.
                cell.distance = c < 2;
                cell.maxLength = c < 2 ? 4 : 10;
                p.cells.append(cell);
            }
        }
        // Uses the second row's top, 1725 or 4560, so the add-on stands beside that row.
        p.labels.append(label(arrayCell(QStringLiteral("Label"), labelIndex++), QStringLiteral("（加算）特別地域"),
                              FrameName, QRect(4605, cellTops[g][1], 2520, 465), back));
        p.cells.append(singleCell(prefix + QStringLiteral("特別地域"), FrameName, QRect(7125, cellTops[g][1], 1000, 450)));
    }
    p.labels.append(label(QStringLiteral("lbl_注記"), QStringLiteral("※開始距離・終了距離は変更できません。"),
                          FrameName, QRect(300, 2295, 4005, 225), NoBack, DarkBlue, false));
    // The second frame: the report fee and the rounding modes.
    p.labels.append(label(QStringLiteral("lbl_交付料"), QStringLiteral("施術報告書 交付料"), Frame1Name,
                          QRect(300, 570, 2655, 465), ReportBack));
    // Holds five characters instead of the usual ten. It lies outside both blocks, so
    // frameNavigation does not know it and its moves are added by hand below.
    p.cells.append(singleCell(QStringLiteral("交付料"), Frame1Name, QRect(2955, 570, 1200, 450), 5));
    p.labels.append(label(QStringLiteral("lbl_端数処理"), QStringLiteral("◆一部負担金　1円未満の端数処理"), Frame1Name,
                          QRect(5220, 240, 3645, 240), NoBack, DarkBlue, false));
    p.labels.append(label(QStringLiteral("lbl_日"), QStringLiteral("日"), Frame1Name, QRect(5175, 570, 900, 435),
                          ReportBack));
    p.labels.append(label(QStringLiteral("lbl_月間"), QStringLiteral("月間"), Frame1Name, QRect(5175, 1020, 900, 435),
                          ReportBack));
    // The lists are kept apart from p.cells, so findCell does not find them. Their order counts,
    // because the navigation below takes them by index.
    p.lists = {{QStringLiteral("端数処理日"), Frame1Name, QRect(6075, 570, 1695, 435)},
               {QStringLiteral("端数処理月"), Frame1Name, QRect(6075, 1020, 1695, 435)}};

    p.firstCell = arrayCell(QStringLiteral("開始距離"), 0);
    // Must come before the inserts below, since this assignment replaces the whole table.
    p.navigation = frameNavigation({columns, {QStringLiteral("特別地域")}},
                                   {withPrefix(columns), {prefixed(QStringLiteral("特別地域"))}}, p.rows);
    // Past the 労災 add-on, Enter goes on through the report fee and the two
    // lists; Esc in the first cell asks whether to end.
    const QString fee = QStringLiteral("交付料");
    // Overwrites the entry from frameNavigation, which led from the last add-on back to the first
    // cell. That return now happens after the second list.
    p.navigation.insert({prefixed(QStringLiteral("特別地域")), int(NavKey::Enter)}, fee);
    p.navigation.insert({fee, int(NavKey::Enter)}, p.lists[0].name);
    p.navigation.insert({fee, int(NavKey::Escape)}, p.firstCell);
    p.navigation.insert({p.lists[0].name, int(NavKey::Enter)}, p.lists[1].name);
    p.navigation.insert({p.lists[0].name, int(NavKey::Escape)}, p.firstCell);
    p.navigation.insert({p.lists[1].name, int(NavKey::Enter)}, p.firstCell);
    p.navigation.insert({p.lists[1].name, int(NavKey::Escape)}, p.firstCell);
    // The target is a marker and not a cell, so whoever follows the table has to compare with it
    // before looking for a cell of that name. No entry is overwritten, because put drops a move
    // from a cell to itself.
    p.navigation.insert({p.firstCell, int(NavKey::Escape)}, QString::fromUtf16(EndQuestionTarget));

    // Four checks of one cell each, so every fee is tested by itself. The distances, the add-ons
    // and the report fee are not tested for zero.
    for (const QString &cell : {arrayCell(QStringLiteral("料金"), 0), arrayCell(QStringLiteral("料金"), 1),
                                arrayCell(prefixed(QStringLiteral("料金")), 0),
                                arrayCell(prefixed(QStringLiteral("料金")), 1)})
        p.zeroChecks.append({{cell}, QString()});
    return p;
}

} // namespace

// The index counts from 0: 通所 with 2 gives 通所_2, the cell of the third row. cellCaption takes
// names apart at this underscore, so the two must change together.
QString arrayCell(const QString &column, int index)
{
    return column + QLatin1Char('_') + QString::number(index);
}

// The object is built once and lives until the program ends, so callers may keep the reference, as
// well as pointers that findCell returns from it.
const FeeTableProgram &massageProgram()
{
    static const FeeTableProgram p = buildMassage();
    return p;
}

const FeeTableProgram &acupunctureProgram()
{
    static const FeeTableProgram p = buildAcupuncture();
    return p;
}

const FeeTableProgram &homeVisitProgram()
{
    static const FeeTableProgram p = buildHomeVisit();
    return p;
}

// A pair without an entry gives an empty string, which means that the key has no target in this
// field.
QString navigationTarget(const FeeTableProgram &program, const QString &field, NavKey key)
{
    return program.navigation.value({field, int(key)});
}

// The names come in the order of p.cells, which the builders fill from left to right within a row.
// A row that does not exist gives an empty list.
QStringList rowCells(const FeeTableProgram &program, Grid grid, int row)
{
    QStringList cells;
    for (const CellInfo &c : program.cells) {
        if (c.grid == grid && c.row == row)
            cells.append(c.name);
    }
    return cells;
}

// Builds a readable name from the block, the column and the row counted from 1. In the massage
// form 訪問1_2 becomes 通常の訪問１（3部位）. A name that is no cell, such as that of a list, is returned as
// it is.
QString cellCaption(const FeeTableProgram &program, const QString &name)
{
    const CellInfo *info = findCell(program, name);
    if (!info)
        return name;
    // Has to come before the block is chosen: this cell belongs to neither block, and having no
    // prefix it would be called an ordinary one.
    if (name == QStringLiteral("交付料"))
        return QStringLiteral("施術報告書 交付料");
    const QString block = name.startsWith(QString::fromUtf16(CompensationPrefix)) ? QStringLiteral("労災の")
                                                                                   : QStringLiteral("通常の");
    const QString cell = bare(name);
    if (info->grid == Grid::None) {
        // Holds just the add-ons whose text on the screen differs from the cell name; the others,
        // such as 温罨法 or 電療料, fall back to the name. The texts repeat those of buildMassage and
        // must be kept equal to them.
        static const QHash<QString, QString> addOns = {
            {QStringLiteral("変形徒手"), QStringLiteral("変形徒手矯正術（1肢）")},
            {QStringLiteral("温電法"), QStringLiteral("温罨法・電気光線器具")},
        };
        return block + addOns.value(cell, cell);
    }
    // Cuts off the row index, so that 訪問1_2 gives 訪問1. The row itself is taken from the cell's
    // description, not from the name.
    QString column = cell.left(cell.lastIndexOf(u'_'));
    if (const qsizetype visit = visitColumns().indexOf(column); visit >= 0)
        column = VisitHeadings[visit];
    const int row = info->row + 1;
    const QString rowText = program.kind == ProgramKind::Massage       ? QStringLiteral("%1部位").arg(row)
                            : program.kind == ProgramKind::Acupuncture ? QStringLiteral("%1術").arg(row)
                                                                       : QStringLiteral("%1行目").arg(row);
    return block + column + QStringLiteral("（") + rowText + QStringLiteral("）");
}

// Compares the full name, prefix and index included, and gives null when no cell has it. The
// pointer leads into program.cells, so it holds only as long as the program lives and its list is
// not changed.
const CellInfo *findCell(const FeeTableProgram &program, const QString &name)
{
    for (const CellInfo &c : program.cells) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

} // namespace kb::feetables
