/*
 * Builds the insurance card page of the sheet, moves card data into and out of its fields and
 * paints the ticked body regions. The constructor creates the widgets; attach() then supplies the
 * databases and fills the era and symbol lists, which showCard() needs to select an era. F1, Enter
 * and the search buttons lead to the same lookups, which fill names and addresses from the master
 * tables. Values go in through showCard() and showChart() and come out as plain field contents
 * through values(). The main window is optional, and the code checks for it before each use.
 */
#include "sheet/pages/insurancefrm.h"

#include "common/command.h"
#include "common/step.h"
#include "common/formparts.h"
#include "common/pickedkey.h"
#include "common/textentry.h"
#include "platform/messageservice.h"
#include "sheet/lookups/numberlookups.h"
#include "sheet/pages/pagecontrols.h"
#include "sheet/pages/sheetmainwindow.h"
#include "storedsheet/save/sheetsnapshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <functional>

namespace kb::sheet {

namespace {

// Colours here are written blue, green, red from the high byte down, so 0x800000 is blue 0x80 with
// no green or red.
constexpr unsigned Navy = 0x800000;


// The body picture behind the ovals: the front on the left, the back on the right.
class BodyPicture : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Draws the same outline twice, once in each half of the widget. Measures are fractions of the
    // half width and the height, so the figure follows the widget's size: at a width of 300 each
    // half is 150 wide and the centres lie at 75 and 225.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
        const double w = width() / 2.0;
        const double h = height();
        for (int side = 0; side < 2; ++side) {
            const double x0 = side * w;
            const double cx = x0 + w / 2;
            p.drawEllipse(QPointF(cx, h * 0.09), w * 0.09, h * 0.06);      // head
            QPainterPath body;
            body.moveTo(cx - w * 0.10, h * 0.15);                           // neck
            body.lineTo(cx - w * 0.30, h * 0.20);                           // shoulder
            body.lineTo(cx - w * 0.40, h * 0.55);                           // arm
            body.lineTo(cx - w * 0.34, h * 0.56);
            body.lineTo(cx - w * 0.24, h * 0.30);
            body.lineTo(cx - w * 0.20, h * 0.56);                           // hip
            body.lineTo(cx - w * 0.18, h * 0.97);                           // leg
            body.lineTo(cx - w * 0.03, h * 0.97);
            // The crotch lies on the centre line. From here the path climbs the other side through
            // the same points with the sign of the offset turned, so a change to one side has to
            // be made on the other too.
            body.lineTo(cx, h * 0.60);
            body.lineTo(cx + w * 0.03, h * 0.97);
            body.lineTo(cx + w * 0.18, h * 0.97);
            body.lineTo(cx + w * 0.20, h * 0.56);
            body.lineTo(cx + w * 0.24, h * 0.30);
            body.lineTo(cx + w * 0.34, h * 0.56);
            body.lineTo(cx + w * 0.40, h * 0.55);
            body.lineTo(cx + w * 0.30, h * 0.20);
            body.lineTo(cx + w * 0.10, h * 0.15);
            body.closeSubpath();
            p.drawPath(body);
        }
    }
};

// One region of the chart. The name ties together the object names and the entry in
// bodyRegionNames(); the caption may hold padding blanks and is for display. The measures are
// twips within the chart frame, not within the picture: top places the check boxes, and x, y, w
// and h place the oval.
struct ChartPart
{
    const char16_t *name;
    const char16_t *caption;
    int top;
    int x, y, w, h; // the oval
};

// In the order the boxes stand from top to bottom.
const std::array<ChartPart, BodyRegionCount> &chartParts()
{
    // The table needs one entry for each region: a std::array fills missing entries with null
    // names, which buildChart() would turn into empty object names. On the front view the
    // patient's right is at the left of the picture, on the back view at the right, so 前右腕 has x
    // 2025 and 後右腕 has 5925.
    static const std::array<ChartPart, BodyRegionCount> parts{{
        {u"前体幹", u"前体幹", 240, 2505, 1320, 795, 1365},  {u"後首", u"後　 首", 570, 5145, 765, 330, 450},
        {u"後体幹", u"後体幹", 900, 4905, 1560, 855, 660},   {u"後腰", u"後   腰", 1230, 4920, 2280, 825, 495},
        {u"前右腕", u"前右腕", 1725, 2025, 1245, 285, 1680}, {u"後右肩", u"後右肩", 2055, 5520, 810, 435, 450},
        {u"後右腕", u"後右腕", 2385, 5925, 1245, 270, 1680}, {u"前左腕", u"前左腕", 2880, 3420, 1245, 285, 1680},
        {u"後左肩", u"後左肩", 3225, 4650, 870, 435, 450},   {u"後左腕", u"後左腕", 3555, 4425, 1245, 270, 1680},
        {u"前右足", u"前右足", 4020, 2505, 3210, 330, 1785}, {u"後右足", u"後右足", 4350, 5385, 3180, 330, 1785},
        {u"前左足", u"前左足", 4800, 2955, 3195, 330, 1785}, {u"後左足", u"後左足", 5130, 4905, 3210, 330, 1785},
    }};
    return parts;
}

} // namespace

BodyShape::BodyShape(QWidget *parent)
    : QWidget(parent), m_border(bgrColor(Navy)), m_fill(bgrColor(Navy))
{
    // Mouse events pass through the oval to what lies beneath, so the raised ovals do not catch
    // clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BodyShape::setLook(const QColor &border, const QColor &fill, bool hatched)
{
    m_border = border;
    m_fill = fill;
    m_hatched = hatched;
    update();
}

void BodyShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_border, 2));
    // Without the hatch the oval is an outline and the fill colour has no effect.
    p.setBrush(m_hatched ? QBrush(m_fill, Qt::DiagCrossPattern) : QBrush(Qt::NoBrush));
    // One pixel less on each side keeps the 2-pixel line inside the widget, where it is not
    // clipped.
    p.drawEllipse(rect().adjusted(1, 1, -1, -1));
}

InsuranceFrm::InsuranceFrm(const QString &monthCaption)
    : SheetPage(QStringLiteral("Insurance_Frm"), QStringLiteral("保険証・人体図"), monthCaption)
{
    build();
    buildChart();
    // Shifts the fields that build() and buildChart() have just placed, so it follows both. The
    // header frame is named here because it keeps its place above them.
    moveBodyDown(435, m_header.id->parentWidget());
    addPageStatusBar();
}

// Creates the header, the card fields and their key handling. Positions are twips, given as they
// are before the constructor's shift. Widgets that other methods need are kept in members; the
// local pointers serve the Enter chain at the end.
void InsuranceFrm::build()
{
    // Left edge and width of the captions, and the left edge of the fields.
    const int lx = 120, lw = 1500, fx = 1680;
    auto caption = [this](const QString &text, int x, int y, int w, int h = 330) {
        return addDialogLabel(this, QStringLiteral("lbl_") + text, text, x, y, w, h);
    };
    // Each call below sets one limit and passes 0 for the other: bytes for names and the card
    // number, characters for dates, postal codes, phone and insurer numbers.
    auto line = [this](const QString &name, int x, int y, int w, int bytes, int chars, int ime) {
        return addLineBox(this, name, x, y, w, bytes, chars, ime);
    };
    auto box = [this](const QString &name, int x, int y, int w, int bytes, int ime) {
        QPlainTextEdit *e = addTextBox(this, name, x, y, w, 420, bytes, ime);
        installSelectOnFocus({e});
        return e;
    };
    auto era = [this](const QString &name, int x, int y) { return addEraList(this, name, x, y); };
    auto search = [this](const QString &name, int x, int y, std::function<void()> rule) {
        auto *b = new QPushButton(QStringLiteral("検索"), this);
        b->setObjectName(name);
        b->setGeometry(twipsRect(x, y, 900, 330));
        onClick(b, this, std::move(rule));
    };
    // Makes the year, month and day boxes side by side, 510 twips apart: from x 4260 they stand at
    // 4260, 4770 and 5280. Each is stored in the DateBoxes and also returned for the Enter chain.
    // The birth date passes an empty prefix, so its boxes are named just 年, 月 and 日.
    auto dateBoxes = [&](DateBoxes &date, const QString &prefix, int x, int y) {
        QList<QWidget *> out;
        for (const auto &[part, box] : {std::pair{QStringLiteral("年"), &date.年}, {QStringLiteral("月"), &date.月},
                                        {QStringLiteral("日"), &date.日}}) {
            QLineEdit *e = line(prefix + part, x, y, 450, 0, 2, ImeModeDisabled);
            e->setAlignment(Qt::AlignCenter);
            out.append(e);
            *box = e;
            x += 510;
        }
        return out;
    };

    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("Frame_患者名"));
    header->setGeometry(twipsRect(120, 1065, 15000, 400)); // under the page buttons; the rest goes below it
    // Disabling the frame disables its children, so the header shows values but takes neither
    // focus nor input.
    header->setEnabled(false);
    // Left edge of the next header field, moved on by the width plus a gap of 60: the fields start
    // at 60, 920, 3380, 5240, 10300 and 10960, and the caption follows at 11620.
    int hx = 60;
    for (const auto &[name, width, box] :
         {std::tuple{QStringLiteral("患者ID"), 800, &m_header.id}, {QStringLiteral("患者名"), 2400, &m_header.name},
          {QStringLiteral("保険種別"), 1800, &m_header.kind}, {QStringLiteral("傷病名"), 5000, &m_headerIllness},
          {QStringLiteral("マッサージ部位数"), 600, &m_headerCount},
          {QStringLiteral("マッサージ部位数2"), 600, &m_headerCount2}}) {
        auto *e = new QLineEdit(header);
        e->setObjectName(name);
        e->setGeometry(twipsRect(hx, 30, width, 330));
        hx += width + 60;
        *box = e;
    }
    m_header.caption = new QLabel(header);
    m_header.caption->setObjectName(QStringLiteral("施術別"));
    m_header.caption->setGeometry(twipsRect(hx, 30, 1400, 330));

    caption(QStringLiteral("記号・番号"), lx, 1100, lw);
    auto *symbol = m_symbol = new QComboBox(this);
    symbol->setObjectName(QStringLiteral("被保険者証記号"));
    symbol->setEditable(true);
    symbol->setInsertPolicy(QComboBox::NoInsert);
    symbol->setGeometry(twipsRect(fx, 1100, 2400, 330));
    setAnsiByteLimit(symbol->lineEdit(), 10);
    setImeMode(symbol, ImeOff);
    installSelectOnFocus({symbol});
    symbol->installEventFilter(this);
    QLineEdit *cardNo = m_cardNumber = line(QStringLiteral("被保険者証番号"), 4200, 1100, 3000, 20, 0, ImeOff);
    caption(QStringLiteral("被保険者名"), lx, 1480, lw);
    QLineEdit *insured = m_insured = line(QStringLiteral("被保険者名"), fx, 1480, 2400, 20, 0, ImeHiragana);
    QLineEdit *insuredKana = m_insuredKana = line(QStringLiteral("被保険者カナ"), 4200, 1480, 3000, 20, 0, ImeKatakana);
    auto *male = m_male = new QRadioButton(QStringLiteral("男"), this);
    male->setObjectName(QStringLiteral("Opt_男性"));
    male->setGeometry(twipsRect(fx, 1860, 700, 330));
    // Both buttons have the same parent, so Qt lets one of them be checked at a time. With this
    // default one of them is checked from the start.
    male->setChecked(true);
    auto *female = m_female = new QRadioButton(QStringLiteral("女"), this);
    female->setObjectName(QStringLiteral("Opt_女性"));
    female->setGeometry(twipsRect(fx + 720, 1860, 700, 330));
    male->installEventFilter(this);
    female->installEventFilter(this);
    QComboBox *birthEra = m_birth.年号 = era(QStringLiteral("年号"), 3300, 1860);
    const QList<QWidget *> birth = dateBoxes(m_birth, QString(), 4260, 1860);
    caption(QStringLiteral("郵便番号"), lx, 2240, lw);
    QLineEdit *zip = m_cardAddress.zip = line(QStringLiteral("郵便番号"), fx, 2240, 1300, 0, 8, ImeModeDisabled);
    // The argument chooses the address block: false for the address on the card, true for the
    // patient's own.
    search(QStringLiteral("Cmd_郵便番号検索"), fx + 1360, 2240, [this] { postalSearch(false); });
    caption(QStringLiteral("住所"), lx, 2620, lw);
    QPlainTextEdit *address = m_cardAddress.address = box(QStringLiteral("住所"), fx, 2620, 6000, 80, ImeHiragana);
    QPlainTextEdit *addressKana = m_cardAddress.kana = box(QStringLiteral("住所カナ"), fx, 3070, 6000, 80, ImeKatakana);
    caption(QStringLiteral("電話番号"), lx, 3520, lw);
    QLineEdit *phone = m_phone = line(QStringLiteral("電話番号"), fx, 3520, 2400, 0, 18, ImeModeDisabled);
    caption(QStringLiteral("資格取得"), lx, 3900, lw);
    QComboBox *qualEra = m_qualified.年号 = era(QStringLiteral("資格取得年号"), fx, 3900);
    const QList<QWidget *> qual = dateBoxes(m_qualified, QStringLiteral("資格取得"), fx + 960, 3900);
    caption(QStringLiteral("有効期限"), lx, 4280, lw);
    QComboBox *expEra = m_expires.年号 = era(QStringLiteral("有効期限年号"), fx, 4280);
    const QList<QWidget *> exp = dateBoxes(m_expires, QStringLiteral("有効期限"), fx + 960, 4280);
    caption(QStringLiteral("事業所の名称"), lx, 4660, lw);
    QPlainTextEdit *employer = m_employer = box(QStringLiteral("事業所の名称"), fx, 4660, 6000, 50, ImeHiragana);
    caption(QStringLiteral("事業所の所在地"), lx, 5110, lw);
    QPlainTextEdit *employerAddress = m_employerAddress = box(QStringLiteral("事業所の所在地"), fx, 5110, 6000, 80, ImeHiragana);
    caption(QStringLiteral("保険者番号"), lx, 5560, lw);
    m_number = line(QStringLiteral("保険者番号"), fx, 5560, 1500, 0, SheetCard::保険者番号Places, ImeModeDisabled);
    search(QStringLiteral("Cmd_市町村番号検索"), fx + 1560, 5560, [this] { insurerSearch(); });
    caption(QStringLiteral("保険者名"), lx, 5940, lw);
    m_name = box(QStringLiteral("保険者名"), fx, 5940, 6000, 50, ImeHiragana);
    caption(QStringLiteral("保険者所在地"), lx, 6390, lw);
    QPlainTextEdit *insurerAddress = m_insurerAddress = box(QStringLiteral("保険者所在地"), fx, 6390, 6000, 80, ImeHiragana);

    caption(QStringLiteral("※入居施設や住所地特例、保険証住所と異なる場合に記載"), lx, 6870, 7800);
    caption(QStringLiteral("施術した場所"), lx, 7200, 700, 1200)->setWordWrap(true);
    caption(QStringLiteral("(施設名等)"), lx + 700, 7200, 900);
    QLineEdit *patientZip = m_patientAddress.zip = line(QStringLiteral("患者郵便番号"), fx, 7200, 1300, 0, 8, ImeModeDisabled);
    search(QStringLiteral("Cmd_患者郵便番号検索"), fx + 1360, 7200, [this] { postalSearch(true); });
    QPlainTextEdit *patientAddress = m_patientAddress.address = box(QStringLiteral("患者住所"), fx, 7580, 6000, 80, ImeHiragana);
    QPlainTextEdit *patientKana = m_patientAddress.kana = box(QStringLiteral("患者住所カナ"), fx, 8030, 6000, 80, ImeKatakana);
    // The box is hidden, not dropped: showCard() still fills it and values() still returns it, so
    // a stored kana address passes through the page unchanged. The phone box takes its place on
    // the page.
    patientKana->hide();
    caption(QStringLiteral("×フリガナ"), lx + 700, 8030, 900)->hide();
    QLineEdit *patientPhone = m_patientPhone = line(QStringLiteral("患者電話番号"), fx, 8030, 2400, 0, 18, ImeModeDisabled);
    auto *clear = new QPushButton(QStringLiteral("内容消去"), this);
    clear->setObjectName(QStringLiteral("Cmd_内容消去"));
    clear->setGeometry(twipsRect(fx + 2500, 8030, 1200, 330));
    onClick(clear, this, [this] { clearPatientAddress(); });

    // Sends the number on when it differs from the main window's, so one that already stands there
    // is not set again. It fires on changes made by code as well as by typing, which is why
    // showCard() blocks the signals of this box.
    connect(m_number, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The late-elderly mirror: the main window's number follows this one.
        if (m_main && m_main->insurerNumberOpen() && m_main->insurerNumber() != text)
            m_main->setInsurerNumber(text);
    });

    // The order in which Enter moves on. The era lists of 資格取得 and 有効期限 are left out, so Enter
    // steps straight to their year boxes; eventFilter() handles Enter on the lists themselves.
    QList<QWidget *> chain{symbol, cardNo, insured, insuredKana, male, female, birthEra};
    chain << birth << zip << address << addressKana << phone << qual << exp << employer << employerAddress
          << m_number << m_name << insurerAddress << patientZip << patientAddress << patientPhone;
    installEnterFocusChain(chain);
    // Qt calls the filter installed last first, and installing the same filter again moves it to
    // the front.
    for (QWidget *w : chain)
        w->installEventFilter(this); // again after the chain: the page's keys come first
    for (QComboBox *c : {qualEra, expEra})
        c->installEventFilter(this);
    Q_UNUSED(qualEra);
    Q_UNUSED(expEra);
}

// Creates two check boxes and an oval for each body region. The first box stands for the first set
// of regions and the second, named with a trailing 2, for the second set; the oval shows the state
// of both.
void InsuranceFrm::buildChart()
{
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame_人体図"));
    frame->setFrameShape(QFrame::Box);
    frame->setGeometry(twipsRect(8370, 1065, 6750, 5520));
    auto *picture = new BodyPicture(frame);
    picture->setObjectName(QStringLiteral("人体図"));
    picture->setGeometry(twipsRect(1755, 225, 4695, 5190));
    QFont bold = font();
    bold.setBold(true);
    for (const auto &[text, x] : {std::pair{QStringLiteral("右"), 2070}, {QStringLiteral("左"), 3405},
                                  {QStringLiteral("左"), 4425}, {QStringLiteral("右"), 5880}}) {
        auto *side = new QLabel(text, frame);
        side->setGeometry(twipsRect(x, 420, 300, 300));
        side->setFont(bold);
        QPalette p = side->palette();
        p.setColor(QPalette::WindowText, bgrColor(Navy));
        side->setPalette(p);
    }
    for (const ChartPart &part : chartParts()) {
        const QString name = QString::fromUtf16(part.name);
        auto *first = new QCheckBox(QString::fromUtf16(part.caption), frame);
        first->setObjectName(QStringLiteral("Chk_") + name);
        first->setGeometry(twipsRect(210, part.top, 1080, 300));
        auto *second = new QCheckBox(QStringLiteral(" "), frame);
        second->setObjectName(QStringLiteral("Chk_") + name + QStringLiteral("2"));
        second->setGeometry(twipsRect(1305, name == QStringLiteral("前体幹") ? part.top : part.top - 15, 400, 300));
        // The second set stays locked until enableSecondChart(true).
        second->setEnabled(false);
        for (QCheckBox *b : {first, second}) {
            QPalette p = b->palette();
            p.setColor(QPalette::WindowText, bgrColor(Navy));
            b->setPalette(p);
        }
        auto *shape = new BodyShape(frame);
        shape->setObjectName(QStringLiteral("Shape_") + name);
        shape->setGeometry(twipsRect(part.x, part.y, part.w, part.h));
        shape->raise();
        // Either box repaints the shared oval. The signal also fires when code changes a tick, so
        // showChart() and enableSecondChart() need no painting of their own.
        for (QCheckBox *b : {first, second})
            connect(b, &QCheckBox::toggled, this, [first, second, shape] { PaintBodyPart(first, second, shape); });
        const auto &names = bodyRegionNames();
        // The table is in screen order, but m_chart follows bodyRegionNames(), the order of the
        // arrays in showChart() and values(). A name that is not in that list would give an index
        // one past its end, so both lists must use the same names.
        const auto at = size_t(std::find(names.begin(), names.end(), name) - names.begin());
        m_chart[at] = first;
        m_chart2[at] = second;
    }
}

// Colours the oval by its two boxes: orange for both, navy for the first alone, green for the
// second alone, each hatched. With neither ticked it falls back to a navy outline, and the fill
// passed along is not drawn.
void InsuranceFrm::PaintBodyPart(QCheckBox *first, QCheckBox *second, BodyShape *shape)
{
    if (first->isChecked() && second->isChecked())
        shape->setLook(bgrColor(0x0040C0), bgrColor(0x0040C0), true);
    else if (first->isChecked())
        shape->setLook(bgrColor(Navy), bgrColor(Navy), true);
    else if (second->isChecked())
        shape->setLook(bgrColor(0x008000), bgrColor(0x008000), true);
    else
        shape->setLook(bgrColor(Navy), shape->fillColour(), false);
}

// Connects the page to its data and fills the lists; call it once, before showCard(), since a
// second call would append the same items again. The databases are kept as pointers and have to
// outlive their use here. Without a work database the postal search does nothing.
void InsuranceFrm::attach(Database &month, Database *work, SheetMainWindow *mainWindow)
{
    m_month = &month;
    m_work = work;
    m_main = mainWindow;
    auto fill = [](QComboBox *c, const QList<EraItem> &eras) {
        for (const EraItem &e : eras)
            c->addItem(e.first, e.second);
        // Qt selects the first item added to an empty list, so the selection is taken off again.
        c->setCurrentIndex(-1);
    };
    // A birth date may lie in any era, so its list gets them all; the other two get those marked
    // by 使用FLG.
    fill(m_birth.年号, allEras(month));
    const QList<EraItem> used = erasByFlag(month, QStringLiteral("使用FLG"));
    fill(m_qualified.年号, used);
    fill(m_expires.年号, used);
    m_symbol->addItems(cardSymbols(month));
    m_symbol->setCurrentIndex(-1);
    // These two dates start on the first era of their list, while the birth era stays blank.
    m_qualified.年号->setCurrentIndex(0);
    m_expires.年号->setCurrentIndex(0);
}

// Without a main window the kind counts as not late-elderly, so the insurer search stays open.
bool InsuranceFrm::lateElderly() const { return m_main && m_main->lateElderlyKind(); }

void InsuranceFrm::showEngineText(const DbError &error)
{
    MessageService::show(QString::fromUtf8(error.what()), QStringLiteral("エラー"), MsgIcon::Exclamation,
                         MsgButtons::Ok, 1, this);
}

// Looks the number up when there is one and the name is still blank. With a name already there
// Enter just moves on, so a name typed by hand is not overwritten; the late-elderly kind skips the
// lookup too.
void InsuranceFrm::insurerEnter()
{
    if (!lateElderly() && !m_number->text().trimmed().isEmpty() && m_name->toPlainText().trimmed().isEmpty())
        insurerLookup();
    else
        m_name->setFocus();
}

// Lets the user pick an insurer and fills in its name and address. The late-elderly kind is turned
// away with a message, since its number is set elsewhere. An empty result means no choice was
// made: the fields stay as they are and the focus returns to the number.
void InsuranceFrm::insurerSearch()
{
    if (lateElderly()) {
        MessageService::show(QStringLiteral("保険種別が[後期高齢者]の時は、保険者番号を検索できません。\r\n"
                                            "（受療者票画面／後期高齢者より指定して下さい）"),
                             QStringLiteral("検索画面"), MsgIcon::Exclamation, MsgButtons::Ok, 1, this);
        m_number->setFocus();
        return;
    }
    if (!m_month)
        return;
    // The search takes events as it ends: the program's close, which ends
    // the connection, waits for the lookup of the number picked.
    const Step searching;
    PickedKey().clear();
    const QString picked = NO_Hoken_Frm::pick(*m_month, m_main ? m_main->insuranceKindName() : QString(), this);
    if (picked.isEmpty()) {
        m_number->setFocus();
        return;
    }
    // insurerLookup() reads its key from the box, so the picked number has to be put there first.
    showWhole(m_number, picked);
    insurerLookup();
}

// Fills name and address from the row with the trimmed number. If there is no such row, or the
// main window has its own insurer number open, both fields keep their text. The focus goes to the
// name in every case, also after a database error has been shown.
void InsuranceFrm::insurerLookup()
{
    if (m_month) {
        try {
            const std::optional<StoredRow> row = readRow(*m_month, QStringLiteral("M_保険者番号"),
                                                         QStringLiteral("保険者番号"), m_number->text().trimmed());
            if (row && !(m_main && m_main->insurerNumberOpen())) {
                m_name->setPlainText(storedText(row->value(QStringLiteral("保険者名"))));
                m_insurerAddress->setPlainText(storedText(row->value(QStringLiteral("所在地"))));
            }
        } catch (const DbError &e) {
            showEngineText(e);
        }
    }
    m_name->setFocus();
}

// Looks up a complete code, eight characters with its hyphen: 999-0000 qualifies, 9990000 with
// seven does not. If address and kana are both filled the lookup is skipped, so their text is kept
// and the focus moves to the address.
void InsuranceFrm::postalEnter(bool patient)
{
    const AddressBoxes &a = addressBoxes(patient);
    const bool eight = a.zip->text().trimmed().size() == 8;
    const bool someEmpty = a.address->toPlainText().trimmed().isEmpty() || a.kana->toPlainText().trimmed().isEmpty();
    if (eight && someEmpty)
        postalLookup(patient);
    else
        a.address->setFocus();
}

// Serves both address blocks. As with the insurer, an empty result leaves the fields alone, and
// the picked code goes into the box before the lookup reads it from there.
void InsuranceFrm::postalSearch(bool patient)
{
    QLineEdit *zip = addressBoxes(patient).zip;
    if (!m_work)
        return;
    const Step searching; // as in insurerSearch
    PickedKey().clear();
    const QString picked = NO_Zip_Frm::pick(*m_work, this);
    if (picked.isEmpty()) {
        zip->setFocus();
        return;
    }
    showWhole(zip, picked);
    postalLookup(patient);
}

void InsuranceFrm::postalLookup(bool patient)
{
    const AddressBoxes &a = addressBoxes(patient);
    if (m_work) {
        try {
            if (const std::optional<StoredRow> row = readRow(*m_work, QStringLiteral("M_郵便番号"),
                                                             QStringLiteral("郵便番号"),
                                                             a.zip->text())) {
                a.address->setPlainText(storedText(row->value(QStringLiteral("住所"))));
                // Kana is filled for the card address alone; the patient's kana box is hidden. A
                // code without a row leaves the old address standing.
                if (!patient)
                    a.kana->setPlainText(storedText(row->value(QStringLiteral("住所ﾌﾘｶﾞﾅ"))));
            }
        } catch (const DbError &e) {
            showEngineText(e);
        }
    }
    a.address->setFocus();
}

// Empties the patient's address block after a Yes. The hidden kana box is cleared with the rest,
// otherwise values() would still return the old kana. The focus goes to the postal code whatever
// the answer.
void InsuranceFrm::clearPatientAddress()
{
    if (MessageService::show(QStringLiteral("患者住所の内容を消去しますが、よろしいですか？"),
                             QStringLiteral("患者住所 内容消去"), MsgIcon::Question, MsgButtons::YesNo, 1, this)
        == MsgResult::Yes) {
        m_patientAddress.zip->clear();
        m_patientAddress.address->clear();
        m_patientAddress.kana->clear();
        m_patientPhone->clear();
    }
    m_patientAddress.zip->setFocus();
}

QWidget *InsuranceFrm::firstField() const { return m_symbol; }

// Gives the page's fields their own F1, Delete and Enter. Returning true ends the handling of a
// key here; false lets it go on to the Enter chain and the widget, so the chain moves the focus
// for fields not named below. Lookups go through runCommand() instead of being called directly.
bool InsuranceFrm::eventFilter(QObject *watched, QEvent *event)
{
    // The frame's page keys first.
    if (SheetPage::eventFilter(watched, event))
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const QString name = watched->objectName();
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (key->key() == Qt::Key_F1) {
        if (name == QStringLiteral("保険者番号"))
            runCommand([this] { insurerSearch(); });
        else if (name == QStringLiteral("郵便番号") || name == QStringLiteral("患者郵便番号"))
            runCommand([this, name] { postalSearch(name == QStringLiteral("患者郵便番号")); });
        // F1 is used up in the number and postal boxes; in other fields it passes on.
        return name == QStringLiteral("保険者番号") || name.endsWith(QStringLiteral("郵便番号"));
    }
    // The birth era can be emptied with Delete, because a list has no other blank entry to choose.
    // The other two era lists have no such key.
    if (key->key() == Qt::Key_Delete && name == QStringLiteral("年号")) {
        m_birth.年号->setCurrentIndex(-1);
        return true;
    }
    if (!enter)
        return false;
    if (name == QStringLiteral("保険者番号")) {
        runCommand([this] { insurerEnter(); });
        return true;
    }
    if (name == QStringLiteral("郵便番号") || name == QStringLiteral("患者郵便番号")) {
        runCommand([this, name] { postalEnter(name == QStringLiteral("患者郵便番号")); });
        return true;
    }
    // Enter goes to the button that is checked, not simply to the next one in the chain.
    if (name == QStringLiteral("被保険者カナ")) {
        (m_female->isChecked() ? m_female : m_male)->setFocus();
        return true;
    }
    if (name == QStringLiteral("Opt_男性") || name == QStringLiteral("Opt_女性")) {
        m_birth.年号->setFocus();
        return true;
    }
    // Compares pointers, so one loop serves the three era lists: Enter on an era goes to the year
    // beside it.
    for (const DateBoxes *date : {&m_birth, &m_qualified, &m_expires}) {
        if (watched == date->年号) {
            date->年->setFocus();
            return true;
        }
    }
    if (name == QStringLiteral("電話番号")) {
        m_qualified.年->setFocus();
        return true;
    }
    // Goes from the last box of one date to the year of the next, past the era list.
    if (name == QStringLiteral("資格取得日")) {
        m_expires.年->setFocus();
        return true;
    }
    return false;
}

// Puts a stored card into the fields, replacing what stands there. Eras are found by their code,
// so the lists must have been filled by attach() before.
void InsuranceFrm::showCard(const SheetCard &c)
{
    const auto setDate = [&](const DateBoxes &boxes, const SheetDate &date) {
        // Code 0 means no era. The birth era is then blanked, while the other two dates keep the
        // era already selected, at first the one chosen in attach().
        if (date.eraCode == 0) {
            if (&boxes == &m_birth)
                boxes.年号->setCurrentIndex(-1);
        } else {
            boxes.年号->setCurrentIndex(boxes.年号->findData(QString::number(date.eraCode)));
        }
        showStoredNumber(boxes.年, date.year, date.yearShown);
        showStoredNumber(boxes.月, date.month, date.monthShown);
        showStoredNumber(boxes.日, date.day, date.dayShown);
    };
    // Sets the text and not the list position, so a symbol missing from the list is shown too.
    m_symbol->setEditText(c.被保険者証記号.shown);
    m_cardNumber->setText(c.被保険者証番号.shown);
    m_insured->setText(c.被保険者名);
    m_insuredKana->setText(c.被保険者カナ.shown);
    (c.sex == Sex::Female ? m_female : m_male)->setChecked(true);
    setDate(m_birth, c.生年月日);
    showWhole(m_cardAddress.zip, c.郵便番号.shown);
    m_cardAddress.address->setPlainText(c.住所.shown);
    m_cardAddress.kana->setPlainText(c.住所カナ.shown);
    showWhole(m_phone, c.電話番号.shown);
    setDate(m_qualified, c.資格取得);
    setDate(m_expires, c.有効期限);
    m_employer->setPlainText(c.事業所の名称.shown);
    m_employerAddress->setPlainText(c.事業所の所在地.shown);
    {
        const QSignalBlocker block(m_number); // the mirror follows the kind's rule, not the load
        showWhole(m_number, c.保険者番号.shown);
    }
    m_name->setPlainText(c.保険者名.shown);
    m_insurerAddress->setPlainText(c.保険者所在地.shown);
    m_patientAddress.address->setPlainText(c.患者住所.shown);
    m_patientAddress.kana->setPlainText(c.患者住所カナ.shown);
    showWhole(m_patientPhone, c.患者電話番号.shown);
    showWhole(m_patientAddress.zip, c.患者郵便番号.shown);
}

// Ticks both sets in the order of bodyRegionNames(). Disabled boxes can be ticked from code, but
// enableSecondChart(false) clears the second set, so a call to it after this one drops those
// ticks.
void InsuranceFrm::showChart(const std::array<bool, BodyRegionCount> &first,
                             const std::array<bool, BodyRegionCount> &second)
{
    for (size_t i = 0; i < m_chart.size(); ++i) {
        m_chart[i]->setChecked(first[i]);
        m_chart2[i]->setChecked(second[i]);
    }
}

// Collects the fields as they stand, without trimming or checking. Each era is given both as shown
// text and as the code behind the list entry. Hidden and disabled fields are read as well, and the
// regions come out in the order showChart() takes them.
InsuranceValues InsuranceFrm::values() const
{
    const auto date = [](const DateBoxes &d, QString &era, QString &code, QString &year, QString &month,
                         QString &day) {
        era = shownText(d.年号);
        code = listCode(d.年号);
        year = d.年->text();
        month = d.月->text();
        day = d.日->text();
    };
    InsuranceValues c;
    c.被保険者証記号 = shownText(m_symbol);
    c.被保険者証番号 = m_cardNumber->text();
    c.被保険者名 = m_insured->text();
    c.被保険者カナ = m_insuredKana->text();
    c.Opt_男性 = m_male->isChecked();
    c.Opt_女性 = m_female->isChecked();
    date(m_birth, c.年号, c.年号CD, c.年, c.月, c.日);
    c.郵便番号 = m_cardAddress.zip->text();
    c.住所 = m_cardAddress.address->toPlainText();
    c.住所カナ = m_cardAddress.kana->toPlainText();
    c.電話番号 = m_phone->text();
    date(m_qualified, c.資格取得年号, c.資格取得年号CD, c.資格取得年, c.資格取得月, c.資格取得日);
    date(m_expires, c.有効期限年号, c.有効期限年号CD, c.有効期限年, c.有効期限月, c.有効期限日);
    c.事業所の名称 = m_employer->toPlainText();
    c.事業所の所在地 = m_employerAddress->toPlainText();
    c.保険者番号 = m_number->text();
    c.保険者名 = m_name->toPlainText();
    c.保険者所在地 = m_insurerAddress->toPlainText();
    c.患者住所 = m_patientAddress.address->toPlainText();
    c.患者住所カナ = m_patientAddress.kana->toPlainText();
    c.患者電話番号 = m_patientPhone->text();
    c.患者郵便番号 = m_patientAddress.zip->text();
    for (size_t i = 0; i < m_chart.size(); ++i) {
        c.人体図[i] = m_chart[i]->isChecked();
        c.人体図2[i] = m_chart2[i]->isChecked();
    }
    return c;
}

void InsuranceFrm::setHeader(const QString &patientId, const QString &patientName, const QString &insuranceKind,
                             bool acupuncture)
{
    m_header.show(patientId, patientName, insuranceKind, acupuncture);
}

// Shows the two counts while massage applies. Otherwise both are emptied, whatever was passed, and
// the first box turns grey.
void InsuranceFrm::setRegionCounts(bool massage, const QString &count, const QString &count2)
{
    QPalette palette = m_headerCount->palette();
    if (massage) {
        palette.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
        m_headerCount->setText(count);
        m_headerCount2->setText(count2);
    } else {
        palette.setColor(QPalette::Base, QColor(0xE0, 0xE0, 0xE0));
        m_headerCount->clear();
        m_headerCount2->clear();
    }
    m_headerCount->setPalette(palette);
}

// Copies the patient's data into the insured person's fields as long as no insured name has been
// entered; the name alone decides, so one that is there protects the whole block. An eraIndex is a
// position in the birth era list, not an era code, and -1 leaves the era blank.
void InsuranceFrm::takeInsuredFromPatient(const QString &name, const QString &kana, bool female, int eraIndex,
                                          const QString &year, const QString &month, const QString &day)
{
    if (!m_insured->text().isEmpty())
        return;
    m_insured->setText(name);
    m_insuredKana->setText(kana);
    if (female)
        m_female->setChecked(true);
    m_birth.年号->setCurrentIndex(eraIndex);
    showWhole(m_birth.年, year);
    showWhole(m_birth.月, month);
    showWhole(m_birth.日, day);
}

void InsuranceFrm::setIllnessNames(const QString &names) { m_headerIllness->setText(names); }

// Locking the second set also unticks it, so values() reports no second region while it is locked.
// Each tick removed repaints its oval.
void InsuranceFrm::enableSecondChart(bool enabled)
{
    for (QCheckBox *box : m_chart2) {
        box->setEnabled(enabled);
        if (!enabled)
            box->setChecked(false);
    }
}

// Removes the ticks but leaves the boxes enabled or disabled as they were.
void InsuranceFrm::untickSecondChart()
{
    for (QCheckBox *box : m_chart2)
        box->setChecked(false);
}

} // namespace kb::sheet
