/*
 * Builds the practitioner switch dialog, fills it from the month database and carries out the
 * choice. The constructor makes and wires the widgets first, then opens the month folder held in
 * the launcher state and reads the institutions. The combo boxes and m_institutions share one row
 * order, so a row index stands for the same institution in all three. decide() turns the chosen
 * row into an INI entry and a state change through applyInstitutionChoice, and accepts only when
 * that succeeded.
 */
#include "launcher/practitionerdialog.h"

#include "common/apppaths.h"
#include "common/command.h"
#include "common/formparts.h"
#include "launcher/formhelpers.h"
#include "platform/messageservice.h"
#include "common/windowplacement.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace kb::launcher {

// Both early returns leave m_usable false, so a caller has to ask isUsable() before it runs the
// dialog. The message boxes here take parent as their owner, since this dialog is not on screen
// yet.
PractitionerDialog::PractitionerDialog(LauncherState &state, const QString &practitionerLabel, QWidget *parent)
    : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("Chenge_Frm"));
    setWindowTitle(QStringLiteral("施術者 切替"));
    setModal(true);
    move(0, 0);

    addTitleBox(this, QStringLiteral("施術者 切替"), 240, 150, 5280, 555);
    addDialogLabel(this, QStringLiteral("lbl_説明"), QStringLiteral("切替する『施術者名』を選択します。"), 360, 900,
                   5040, 300);
    QLabel *caption = addDialogLabel(this, QStringLiteral("lbl_施術者"), QStringLiteral("施術者"), 360, 1440, 1080, 360);
    caption->setFrameShape(QFrame::Box);
    caption->setAlignment(Qt::AlignCenter);
    m_names = new QComboBox(this);
    m_names->setObjectName(QStringLiteral("施術者名"));
    m_names->setEditable(false);
    m_names->setGeometry(twipsRect(1500, 1440, 3900, 360));
    m_ids = new QComboBox(this);
    m_ids->setObjectName(QStringLiteral("機関ID"));
    m_ids->hide();
    m_decide = new QPushButton(QStringLiteral("決定"), this);
    m_decide->setObjectName(QStringLiteral("Cmd_開始"));
    m_decide->setGeometry(twipsRect(1200, 2400, 1500, 495));
    // Qt would otherwise let an auto-default button answer Enter pressed in another widget; here
    // the onEnter handlers decide what Enter does.
    m_decide->setAutoDefault(false);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("Cmd_キャンセル"));
    cancel->setToolTip(QStringLiteral("プログラムを終了します。"));
    cancel->setGeometry(twipsRect(3000, 2400, 1500, 495));
    cancel->setAutoDefault(false);
    m_status = addStatusBar(this, 5760, 3885);
    setWholeSize(this, QSize(twips(5760), twips(3885)));

    // Keeps the hidden ID list on the same row as the visible names.
    connect(m_names, &QComboBox::currentIndexChanged, m_ids, [this](int index) { m_ids->setCurrentIndex(index); });
    // Enter in the list only moves on to the button; a second Enter there decides.
    onEnter(m_names, [this] { m_decide->setFocus(); });
    onClick(m_decide, this, [this] { decide(); });
    onEnter(m_decide, [this] { decide(); });
    onCloseClick(cancel, this);
    onEnter(cancel, [this] { reject(); });

    QString error;
    if (!openMonthFolder(m_monthDb, m_state, m_state.currentMonthFolder, &error)) {
        MessageService::show(QStringLiteral("月度データ（%1）を開くことができません。\r\n"
                                            "プログラムを終了します。\r\n【エラー内容】\r\n")
                                     .arg(m_state.currentMonthFolder)
                                 + error,
                             QStringLiteral("ロードエラー"), MsgIcon::Critical, MsgButtons::Ok, 1, parent);
        fatalExit();
        // Needed where fatalExit() comes back, as when a test only observes the program's end: the
        // database is not open, so nothing may be read from it.
        return;
    }
    try {
        m_institutions = readInstitutions(m_monthDb);
    } catch (const DbError &e) {
        MessageService::show(QStringLiteral("施術者を読み込むことができません。\r\n【エラー内容】\r\n") + e.message(),
                             QStringLiteral("エラー"), MsgIcon::Critical, MsgButtons::Ok, 1, parent);
        // Unlike a failed opening, a failed read does not end the program; the dialog merely stays
        // unusable.
        return;
    }
    for (const Institution &institution : m_institutions) {
        m_ids->addItem(QString::number(institution.id));
        m_names->addItem(institutionListText(institution));
    }
    const int preselect = preselectedInstitution(m_institutions, practitionerLabel);
    // Qt selects row 0 by itself when the first item enters an empty combo box. Setting -1 clears
    // that, so without a match no practitioner appears chosen.
    m_names->setCurrentIndex(preselect);
    m_ids->setCurrentIndex(preselect);
    m_usable = true;
}

PractitionerDialog::~PractitionerDialog()
{
    m_monthDb.close();
}

void PractitionerDialog::decide()
{
    const int index = m_names->currentIndex();
    // The index is -1 when nothing was preselected and the user picked no row, or when the month
    // has no institutions. The dialog then stays open for another try.
    if (index < 0 || index >= m_institutions.size()) {
        MessageService::show(QStringLiteral("[施術者]を選択してください。"), QStringLiteral("施術者 不正"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        m_names->setFocus();
        return;
    }
    m_ids->setCurrentIndex(index);
    setProgress(m_status, QStringLiteral("※※　INIファイル（PERSON・NO)変更　※※※"));
    if (!applyInstitutionChoice(m_state, m_institutions[index])) {
        MessageService::show(QStringLiteral("INIファイルの初期化に失敗しました。"), QStringLiteral("PERSON・NO変更"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        // The dialog is closed as rejected before the program ends, so m_chosenName stays empty
        // and exec() cannot report an acceptance.
        reject();
        fatalExit();
        return;
    }
    // Taken before accept(), so that chosenName() is ready as soon as the caller sees the
    // acceptance.
    m_chosenName = m_names->currentText();
    accept();
}

} // namespace kb::launcher
