/*
 * Runs the window for maintaining doctors: choosing a mode, entering or loading a doctor, saving,
 * deleting and printing. start() has to succeed first, as it opens the month and work databases
 * and reads the working month. From then on the first character of the mode list steers the flow,
 * and the enabled state of the widgets records the current step; save(), search() and remove()
 * test that state themselves because keys reach them as well as buttons. Keys arrive through
 * eventFilter and are sorted out in handleKey. Closing the window closes both databases.
 */
#include "masters/doctors/doctorwindow.h"

#include "common/apppaths.h"
#include "common/command.h"
#include "common/doctorid.h"
#include "common/formparts.h"
#include "common/mdoctor_frm.h"
#include "common/monthdb.h"
#include "common/programstart.h"
#include "common/scriptedinput.h"
#include "common/storedentry.h"
#include "common/textentry.h"
#include "masters/doctors/doctorstore.h"
#include "platform/messageservice.h"
#include "report/printworktables.h"
#include "report/reportpreview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextCursor>

namespace kb::doctors {

const QString DoctorWindow::Caption = QStringLiteral("同意医師");
const QString DoctorWindow::RunningText = QStringLiteral("【同意医師】は既に開かれています。");

namespace {

// Colours are written blue first, as bgrColor takes them: 0x00804000 is blue 0x80, green 0x40, red
// 0.
constexpr unsigned CaptionBack = 0x00804000;
constexpr unsigned White = 0x00FFFFFF;
constexpr unsigned TitleBlue = 0x00800000;
constexpr int TypedIdLength = 3;

// Headings are plain char strings in UTF-8 and go through QString::fromUtf8 before they are shown.
struct GridColumn
{
    const char *heading;
    int width; // twips
    Qt::Alignment align;
};
// The order has to match the cells fillGrid builds: the running number, then the four texts from
// consentingPatients. fillGrid also indexes this array by cell, so an extra cell there needs an
// entry here.
const GridColumn GridColumns[] = {
    {"行", 500, Qt::AlignLeft | Qt::AlignVCenter},
    {"患者名", 2100, Qt::AlignLeft | Qt::AlignVCenter},
    {"同意日", 2300, Qt::AlignCenter},
    {"要加療期間（至）", 2300, Qt::AlignCenter},
    {"患者ID", 1000, Qt::AlignCenter},
};

// Position and size are twips relative to the parent, so labels inside the frame count from the
// frame's corner. Without the auto-filled background the palette's window colour would not be
// painted.
QLabel *captionLabel(QWidget *parent, const QString &name, const QString &text, int x, int y, int w, int h)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(twipsRect(x, y, w, h));
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, bgrColor(CaptionBack));
    p.setColor(QPalette::WindowText, bgrColor(White));
    label->setPalette(p);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &text, int x, int y, int w, int h)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(twipsRect(x, y, w, h));
    return b;
}

QLineEdit *lineEdit(QWidget *parent, const QString &name, int x, int y, int w, int h, int imeMode)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(twipsRect(x, y, w, h));
    setImeMode(e, imeMode);
    return e;
}

// Qt reports the main Return key and the keypad's Enter as different keys; both count here.
bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

DoctorWindow::DoctorWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MEIN_Frm"));
    setWindowTitle(Caption);
    buildScreen();
}

DoctorWindow::~DoctorWindow() = default;

// Creates the widgets, wires buttons and keys, and ends in the state before a mode is chosen. The
// connections and filters come after the widgets they name, and the closing clear needs the boxes
// and the grid to exist.
void DoctorWindow::buildScreen()
{
    setFixedSize(twips(9795), twips(9810));
    QLabel *title = addTitleBox(this, Caption, 120, 120, 3000, 600);
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(bgrColor(TitleBlue).name()));

    m_delete = button(this, QStringLiteral("Cmd_削除"), QStringLiteral("削除 （F11）"), 5400, 120, 1300, 600);
    m_save = button(this, QStringLiteral("Cmd_登録"), QStringLiteral("保存 （F12）"), 6800, 120, 1300, 600);
    auto *end = button(this, QStringLiteral("Cmd_Esc"), QStringLiteral("終了"), 8300, 120, 1300, 600);

    captionLabel(this, QStringLiteral("Label1"), QStringLiteral("処理区分"), 120, 960, 1200, 360);
    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("処理区分"));
    m_mode->setEditable(false);
    // The leading digit of each entry is what mode() returns and chooseMode() branches on, so
    // renumbering an entry changes what it does.
    m_mode->addItems({QStringLiteral("1：新規"), QStringLiteral("2：修正"), QStringLiteral("3：削除"),
                      QStringLiteral("4：印刷（全印刷）"), QStringLiteral("5：印刷（同意あり）"),
                      QStringLiteral("9：終了")});
    // Adding items to an empty combo box selects the first one; -1 undoes that, so no mode counts
    // as chosen until the user picks one.
    m_mode->setCurrentIndex(-1);
    m_mode->setGeometry(twipsRect(1350, 960, 2600, 360));

    captionLabel(this, QStringLiteral("Label2"), QStringLiteral("医師ID※"), 120, 1440, 1200, 360);
    m_id = lineEdit(this, QStringLiteral("医師ID"), 1350, 1440, 900, 360, ImeModeDisabled);
    m_id->setAlignment(Qt::AlignCenter);
    // Three typed characters; an ID the program sets (a proposal beyond
    // "999", a search pick) is shown whole (setShownId).
    setCharacterLimit(m_id, TypedIdLength);
    m_search = button(this, QStringLiteral("Cmd_検索"), QStringLiteral("検索 （F1）"), 2350, 1400, 1300, 440);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("Frame"));
    m_frame->setFrameShape(QFrame::Box);
    m_frame->setGeometry(twipsRect(120, 1980, 9555, 7200));
    captionLabel(m_frame, QStringLiteral("Label3"), QStringLiteral("医師名"), 120, 120, 1200, 360);
    m_name = lineEdit(m_frame, QStringLiteral("医師名"), 1350, 120, 3600, 360, 4);
    captionLabel(m_frame, QStringLiteral("Label4"), QStringLiteral("フリガナ"), 120, 560, 1200, 360);
    m_kana = lineEdit(m_frame, QStringLiteral("フリガナ"), 1350, 560, 3600, 360, 6);
    captionLabel(m_frame, QStringLiteral("Label5"), QStringLiteral("病院名"), 120, 1000, 1200, 360);
    m_hospital = lineEdit(m_frame, QStringLiteral("病院名"), 1350, 1000, 8000, 360, 4);
    captionLabel(m_frame, QStringLiteral("Label6"), QStringLiteral("住所"), 120, 1440, 1200, 720);
    m_address = new QPlainTextEdit(m_frame);
    m_address->setObjectName(QStringLiteral("住所"));
    m_address->setGeometry(twipsRect(1350, 1440, 8000, 720));
    // By default Tab would be typed into the address as a character; here it moves on like in the
    // one-line boxes.
    m_address->setTabChangesFocus(true);
    setImeMode(m_address, 4);
    captionLabel(m_frame, QStringLiteral("Label7"), QStringLiteral("電話番号"), 120, 2240, 1200, 360);
    m_phone = lineEdit(m_frame, QStringLiteral("電話番号"), 1350, 2240, 3000, 360, ImeModeDisabled);
    setCharacterLimit(m_phone, 20);

    m_grid = new QTableWidget(m_frame);
    m_grid->setObjectName(QStringLiteral("MSHFlexGrid"));
    m_grid->setGeometry(twipsRect(120, 2760, 9300, 4300));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->setColumnCount(int(std::size(GridColumns)));

    m_status = addStatusBar(this, 9795, 9810);

    // These limits count bytes rather than characters, unlike the limits set on the ID and the
    // phone number.
    setAnsiByteLimit(m_name, 20);
    setAnsiByteLimit(m_kana, 20);
    setAnsiByteLimit(m_hospital, 50);
    setAnsiByteLimit(m_address, 80);

    onClick(m_delete, this, [this] { remove(); });
    onClick(m_save, this, [this] { save(); });
    onCloseClick(end, this);
    onClick(m_search, this, [this] { search(); });
    // textChanged also fires when the program sets the text, so a search pick passes through
    // idChanged just as typing does.
    connect(m_id, &QLineEdit::textChanged, this, &DoctorWindow::idChanged);

    const QList<QWidget *> order = {m_mode, m_id, m_search, m_name, m_kana, m_hospital, m_address, m_phone};
    // Chains neighbours pairwise: mode list to ID, ID to search button, and so on to the phone
    // number.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    for (QWidget *w : order)
        w->installEventFilter(this);
    // The buttons and the grid are watched too, so that F12 and Escape work while one of them has
    // the focus.
    for (QWidget *w : {static_cast<QWidget *>(m_delete), static_cast<QWidget *>(m_save), static_cast<QWidget *>(end),
                       static_cast<QWidget *>(m_grid)})
        w->installEventFilter(this);
    installSelectOnFocus({m_id, m_name, m_kana, m_hospital, m_address, m_phone});
    installApostropheFilter(this);

    // Until a mode is chosen, the mode list and the end button are what the user can work with.
    // Disabling the frame disables the boxes and the grid inside it as well.
    m_delete->setEnabled(false);
    m_save->setEnabled(false);
    m_id->setEnabled(false);
    m_search->setEnabled(false);
    m_frame->setEnabled(false);
    画面クリア();
}

void DoctorWindow::failStartup(const QString &text)
{
    failProgramStart(text, Caption, this);
}

// Returns false when the program may not go on; the databases and m_workingMonth are ready for use
// only after true. The month database is opened before the control row is read from it.
bool DoctorWindow::start()
{
    // Before anything of the window is shown: a start that may not go on says so alone.
    if (!announceSingleInstance(m_registry, {Caption, RunningText}))
        return false;
    takeProgramWindow(this, &m_registry, TitleBarClose::Closes);
    const std::optional<QString> monthFolder =
        openProgramWindow(this, [this](const QString &text) { showProgress(text); });
    if (!monthFolder)
        return false;
    showProgress(QStringLiteral("※※　データベース接続中　※※"));
    try {
        openMonthDatabase(m_db, *monthFolder);
        showProgress(QStringLiteral("※※ レコードセット オープン中 ※※"));
        openWorkDatabase(m_work);
    } catch (const DbError &e) {
        failStartup(e.message());
        return false;
    }

    showProgress(QStringLiteral("※※ 管理マスタ・施術情報 取得中 ※※"));
    try {
        // No control row means no working month, and printing needs one for the date filter and
        // the file name, so the start ends here.
        const std::optional<ControlRow> control = readControlRow(m_db);
        if (!control) {
            showControlRowFault(BracketStyle::None);
            fatalExit();
            return false;
        }
        // Kept for the whole run: print() passes it to fillDoctorList and builds the document name
        // from it.
        m_workingMonth = control->月度;
    } catch (const DbError &e) {
        failStartup(e.message());
        return false;
    }
    画面クリア();
    showProgress(QString());
    activateWindow();
    m_mode->setFocus(Qt::OtherFocusReason);
    startScriptedInput();
    return true;
}

void DoctorWindow::showProgress(const QString &text)
{
    setProgress(m_status, text);
}

// "2：修正" gives '2'. With nothing chosen the result is a null character, which lands in the default
// branch of chooseMode().
QChar DoctorWindow::mode() const
{
    const QString text = m_mode->currentText();
    return text.isEmpty() ? QChar() : text.at(0);
}

// Empties the doctor's boxes and the grid but leaves the ID alone, so loadDoctor() can call it and
// still read the ID afterwards.
void DoctorWindow::画面クリア()
{
    m_name->clear();
    m_kana->clear();
    m_hospital->clear();
    m_address->clear();
    m_phone->clear();
    // Clearing the table drops its headings along with the cells, which is why they are set again
    // below. One blank row remains.
    m_grid->clear();
    m_grid->setRowCount(1);
    QStringList headings;
    for (const GridColumn &c : GridColumns)
        headings << QString::fromUtf8(c.heading);
    m_grid->setHorizontalHeaderLabels(headings);
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    for (int c = 0; c < int(std::size(GridColumns)); ++c)
        m_grid->setColumnWidth(c, twips(GridColumns[c].width));
}

// Goes past the three-character limit for typing, so an ID such as "1000" is not cut. The change
// still triggers idChanged().
void DoctorWindow::setShownId(const QString &id)
{
    setTextPastLimit(m_id, id);
}

void DoctorWindow::idChanged()
{
    // A delete only ever applies to a doctor loaded after the last change of the ID.
    if (mode() == u'3') {
        m_delete->setEnabled(false);
        画面クリア();
    }
}

// Modes 1 to 3 lock the mode list, so mode() stays the same until leaveEntry() or backToChoosing()
// unlocks it. Printing leaves the list enabled, ready for another choice.
void DoctorWindow::chooseMode()
{
    switch (mode().unicode()) {
    case u'1':
        try {
            // The ID is a proposal and is not reserved. saveDoctor() checks it again and takes
            // another if it is in use by then. If the lookup fails, the window stays at the mode
            // list.
            setShownId(NextDoctorId(m_db));
        } catch (const DbError &e) {
            showDbError(e.message());
            return;
        }
        m_mode->setEnabled(false);
        m_frame->setEnabled(true);
        m_save->setEnabled(true);
        m_name->setFocus(Qt::OtherFocusReason);
        return;
    // Changing and deleting start alike, with the ID to be entered; loadDoctor() is where the two
    // part.
    case u'2':
    case u'3':
        m_search->setEnabled(true);
        m_mode->setEnabled(false);
        m_id->setEnabled(true);
        m_id->setFocus(Qt::OtherFocusReason);
        return;
    case u'4':
    case u'5':
        print();
        return;
    case u'9':
        close();
        return;
    default:
        MessageService::show(QStringLiteral("処理区分を確認してください。"), QStringLiteral("処理区分　不正"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        SelectActiveText();
    }
}

void DoctorWindow::search()
{
    // The ID box is disabled before a mode is chosen and while a doctor is being edited. A pick at
    // that point would overwrite what has been typed.
    if (mode() == u'1' || !m_id->isEnabled())
        return;
    const QString picked = mDoctor_Frm::pick(m_db, this);
    repaint();
    if (picked.isEmpty())
        return;
    // The ID has to be set first: loadDoctor() reads it from the box, and in mode 3 the change
    // clears the screen, which would wipe a doctor loaded earlier.
    setShownId(picked);
    loadDoctor();
}

// Shows the doctor whose ID stands in the box, reached from the search and from Enter in the ID
// box. The boxes are cleared first, so an ID that fails to load leaves no previous doctor on
// screen.
void DoctorWindow::loadDoctor()
{
    画面クリア();
    showProgress(QStringLiteral("※※　主治者マスタ 読込中　※※"));
    std::optional<DoctorRow> row;
    try {
        // The qualified name is needed because this method hides the store function of the same
        // name.
        row = doctors::loadDoctor(m_db, m_id->text());
    } catch (const DbError &e) {
        showProgress(QString());
        showDbError(e.message());
        return;
    }
    if (!row) {
        showProgress(QString());
        MessageService::show(QStringLiteral("該当する医師IDは登録されていません。"), QStringLiteral("医師ID 不正"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        SelectActiveText();
        return;
    }
    m_name->setText(row->医師名);
    m_kana->setText(row->ﾌﾘｶﾞﾅ);
    m_hospital->setText(row->病院名);
    m_address->setPlainText(row->住所);
    // A stored number longer than the box's 20 characters is shown whole instead of being cut;
    // save() then reports it.
    setTextPastLimit(m_phone, row->電話番号);
    // Comes after the boxes are filled, because the patients are looked up by the name and
    // hospital shown there.
    fillGrid();
    showProgress(QString());
    // For a delete the frame stays disabled, so the data can be viewed but not edited, while the
    // ID stays open for another choice.
    if (mode() == u'3') {
        m_delete->setEnabled(true);
        SelectActiveText();
    } else {
        // For a change the ID is locked, so the edited data is saved under the ID it was loaded
        // from.
        m_search->setEnabled(false);
        m_save->setEnabled(true);
        m_id->setEnabled(false);
        m_frame->setEnabled(true);
        m_name->setFocus(Qt::OtherFocusReason);
    }
}

// A database error is shown and leaves the grid blank, but loading the doctor goes on, since the
// list is only for information.
void DoctorWindow::fillGrid()
{
    QList<QStringList> rows;
    try {
        rows = consentingPatients(m_db, m_name->text(), m_hospital->text());
    } catch (const DbError &e) {
        showDbError(e.message());
        return;
    }
    // Keeps the single blank row that 画面クリア() left.
    if (rows.isEmpty())
        return;
    m_grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = QStringList{QString::number(r + 1)} + rows[r];
        for (int c = 0; c < cells.size(); ++c) {
            // The table takes ownership of the item in setItem, so it is not deleted here.
            auto *item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(GridColumns[c].align);
            m_grid->setItem(r, c, item);
        }
    }
}

void DoctorWindow::showDbError(const QString &message)
{
    showUpdateErrorBox(message, this);
}

void DoctorWindow::save()
{
    // The frame is enabled exactly while a doctor is being entered or changed, which makes it the
    // test for something to save.
    if (!m_frame->isEnabled())
        return;
    if (MessageService::show(QStringLiteral("データ保存しますがよろしいですか？"), QStringLiteral("保存"),
                             MsgIcon::Question, MsgButtons::OkCancel, 1, this)
        == MsgResult::Cancel)
        return;
    repaint();
    showProgress(QStringLiteral("※※　入力エラーチェック中  ※※"));
    // A stored value past what its box takes is named, never saved as it stands.
    if (const std::optional<BoxPastLimit> past = firstBoxPastLimit(m_frame)) {
        MessageService::show(pastLimitText(*past), pastLimitTitle(*past), MsgIcon::Critical, MsgButtons::Ok, 1, this);
        showProgress(QString());
        past->box->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The name is required, and one made of blanks counts as missing. The other boxes may stay
    // empty.
    if (m_name->text().trimmed().isEmpty()) {
        MessageService::show(QStringLiteral("医師名を確認してください。"), QStringLiteral("医師名　不正"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        showProgress(QString());
        m_name->setFocus(Qt::OtherFocusReason);
        return;
    }
    const DoctorRow row{m_id->text(), m_name->text(), m_kana->text(), m_hospital->text(), m_address->toPlainText(),
                        m_phone->text()};
    // Mode 1 asks for a new row; in mode 2 the row with this ID is replaced.
    const SaveResult result = saveDoctor(m_db, row, mode() != u'1', [this](const QString &t) { showProgress(t); });
    // After a failure the entry stays open with its texts, so the user can try again.
    if (result.error) {
        showDbError(*result.error);
        return;
    }
    showProgress(QString());
    leaveEntry();
}

// Back from new entry or editing: mode 1 to the mode list, mode 2 to the ID.
void DoctorWindow::leaveEntry()
{
    画面クリア();
    m_frame->setEnabled(false);
    m_save->setEnabled(false);
    if (mode() == u'1') {
        m_id->clear();
        m_mode->setEnabled(true);
        m_mode->setFocus(Qt::OtherFocusReason);
    } else {
        // The mode list stays locked and the ID text stays in its box, so the next doctor can be
        // changed straight away. Escape in the ID box leads back to the modes.
        m_search->setEnabled(true);
        m_id->setEnabled(true);
        m_id->setFocus(Qt::OtherFocusReason);
    }
}

// Returns from modes 2 and 3 to the mode list, which keeps its last choice selected.
void DoctorWindow::backToChoosing()
{
    画面クリア();
    m_frame->setEnabled(false);
    m_search->setEnabled(false);
    // In mode 3 emptying the ID also switches the delete button off, through idChanged(). That
    // works because the mode list still shows mode 3 here.
    m_id->clear();
    m_id->setEnabled(false);
    m_mode->setEnabled(true);
    m_mode->setFocus(Qt::OtherFocusReason);
}

void DoctorWindow::remove()
{
    if (!m_id->isEnabled() || mode() != u'3')
        return;
    if (MessageService::show(QStringLiteral("削除しますが、よろしいですか？"), QStringLiteral("削除"), MsgIcon::Question,
                             MsgButtons::OkCancel, 2, this)
        == MsgResult::Cancel)
        return;
    // F11 in the ID box comes here without asking whether the delete button is enabled. Since
    // idChanged() clears the name whenever the ID changes, an empty name means no doctor is loaded
    // for the ID shown.
    if (m_name->text().trimmed().isEmpty()) {
        MessageService::show(QStringLiteral("医師IDを確認してください。"), QStringLiteral("医師ID　不正"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        return;
    }
    if (const std::optional<QString> error =
            deleteDoctor(m_db, m_id->text(), [this](const QString &t) { showProgress(t); })) {
        showDbError(*error);
        return;
    }
    showProgress(QString());
    backToChoosing();
}

// Serves modes 4 and 5, which differ in the rows chosen and in the suffix added to the report and
// the file name. The work is handed over as callbacks in WorkTablePrint, to be run against the
// work database.
void DoctorWindow::print()
{
    const bool all = mode() == u'4';
    // The list is filled in, and read from, work tables of its own.
    WorkTablePrint print;
    print.linked = &m_work;
    print.fill = [&](Database &work) {
        showProgress(QStringLiteral("※※　主治者マスタデータ 抽出中　※※"));
        fillDoctorList(m_db, work, all, m_workingMonth);
    };
    print.checkedTable = QStringLiteral("R_M主治者");
    print.noData = {QStringLiteral("印刷データはありません。"), QStringLiteral("印刷"), MsgIcon::Information};
    print.report = [this, all](Database &) {
        ReportRequest request;
        request.templateName = QStringLiteral("R_M主治者マスタ.rpt");
        // Empty for the full list, so the two lists of one month get different file names and do
        // not share one.
        const QString narrowed = all ? QString() : QStringLiteral("（同意あり）");
        request.formulas = {{QStringLiteral("印刷形式"), narrowed}};
        request.output = ReportOutput::Preview;
        request.title = QStringLiteral("主治者マスタ");
        // The list of the month it was filled for; the doctors with a consent alone under a name of their own.
        request.fileName = practiceDocumentFileName(request.title + narrowed, m_workingMonth);
        request.window = QRect(10, 10, 1000, 730);
        request.zoom = 1;
        // A value the list cannot print is named with the doctor whose record holds it.
        request.rowOwner = {QStringLiteral("医師ID"), [this](const QString &id) {
                                QString name;
                                try {
                                    if (const std::optional<QVariant> stored = m_db.scalar(
                                            QStringLiteral("SELECT 医師名 FROM [M_主治者] WHERE 医師ID=? LIMIT 1"), id))
                                        name = stored->toString();
                                } catch (const DbError &) {
                                    // The refusal names the ID alone rather than fail for the name.
                                }
                                // The inner trims clean both parts and the outer one drops the
                                // joining blank when no name was found: ID "007" alone gives
                                // "主治者：007".
                                return QStringLiteral("主治者：") + (id.trimmed() + u' ' + name.trimmed()).trimmed();
                            }};
        return request;
    };
    print.status = [this](const QString &t) { showProgress(t); };
    PreparedPrint prepared;
    try {
        prepared = preparePrint(print);
    } catch (const DbError &e) {
        showDbError(e.message());
        return;
    }
    // A missing template or an engine failure is shown by the engine; the window stays usable.
    showPrint(prepared, this);
}

// Returns true when the key is used up and must not reach the widget, false to let the widget
// handle it. The order matters: F12 and Escape for an open entry are tested before the keys of
// single widgets.
bool DoctorWindow::handleKey(QWidget *watched, int key)
{
    // The window's own keys first.
    if (key == Qt::Key_F12 && m_frame->isEnabled()) {
        runCommand([this] { save(); });
        return true;
    }
    const bool inFrame = m_frame->isAncestorOf(watched);
    // Escape takes two steps: from elsewhere it goes to the name box, and from the name box it
    // leaves the entry without saving.
    if (key == Qt::Key_Escape && m_frame->isEnabled()) {
        if (watched == m_name)
            leaveEntry();
        else
            m_name->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (watched == m_mode) {
        if (isEnter(key)) {
            runCommand([this] { chooseMode(); });
            return true;
        }
        // Other keys go on to the combo box, so the arrow keys still move through the modes.
        return false;
    }
    if (watched == m_id) {
        if (isEnter(key)) {
            runCommand([this] {
                const QString typed = m_id->text().trimmed();
                if (typed.isEmpty()) {
                    MessageService::show(QStringLiteral("医師IDを入力してください。"), QStringLiteral("医師ID 不正"),
                                         MsgIcon::Critical, MsgButtons::Ok, 1, this);
                    SelectActiveText();
                    return;
                }
                // A typed "7" is shown as "007" before loading, because loadDoctor() looks up the
                // text in the box as it stands.
                setShownId(formatTypedId(typed));
                loadDoctor();
            });
            return true;
        }
        switch (key) {
        case Qt::Key_F1:
            runCommand([this] { search(); });
            return true;
        // Used up in mode 2 as well, where it does nothing.
        case Qt::Key_F11:
            if (mode() == u'3')
                runCommand([this] { remove(); });
            return true;
        case Qt::Key_Escape:
            backToChoosing();
            return true;
        default:
            return false;
        }
    }
    // Enter walks through the boxes in a ring, from the phone number back to the name. In the
    // address it therefore moves on instead of starting a new line. The grid is in the frame too
    // but falls through to false.
    if (inFrame && isEnter(key)) {
        if (watched == m_name)
            m_kana->setFocus(Qt::OtherFocusReason);
        else if (watched == m_kana)
            m_hospital->setFocus(Qt::OtherFocusReason);
        else if (watched == m_hospital)
            m_address->setFocus(Qt::OtherFocusReason);
        else if (watched == m_address)
            m_phone->setFocus(Qt::OtherFocusReason);
        else if (watched == m_phone)
            m_name->setFocus(Qt::OtherFocusReason);
        else
            return false;
        return true;
    }
    return false;
}

// Lets everything but key presses of widgets pass unchanged, so the watched widgets behave as
// usual otherwise.
bool DoctorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    return handleKey(widget, static_cast<QKeyEvent *>(event)->key());
}

// Accepts the close without asking, even with an entry open. Once it has run, both databases are
// closed, so no further query may be made through this window.
void DoctorWindow::closeEvent(QCloseEvent *event)
{
    m_ended = true;
    m_registry.withdraw();
    m_work.close();
    m_db.close();
    event->accept();
}

} // namespace kb::doctors
