/*
 * Lets the user pick a month and makes it the current one. The constructor has the month list
 * built, which also fills a work table, and decide() looks the chosen label up in that same table
 * to get its date and folder. The caller's state is changed through a reference before the dialog
 * is accepted, so the caller reads the new month from its own state. If the setting cannot be
 * written, the dialog is rejected and the program ends.
 */
#include "launcher/monthdialog.h"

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

// Both references are kept, so the state and the work database must outlive the dialog.
MonthSwitchDialog::MonthSwitchDialog(LauncherState &state, Database &workDb, QWidget *parent)
    : QDialog(parent), m_state(state), m_workDb(workDb)
{
    setObjectName(QStringLiteral("Selection_Frm"));
    setWindowTitle(QStringLiteral("月度切替"));
    setModal(true);
    move(0, 0);

    addTitleBox(this, QStringLiteral("月度　切替"), 240, 150, 5235, 555);
    addDialogLabel(this, QStringLiteral("lbl_説明"), QStringLiteral("切替する『月度』を選択します。"), 360, 900, 5000,
                   300);
    QLabel *caption = addDialogLabel(this, QStringLiteral("lbl_月度"), QStringLiteral("月度"), 360, 1440, 1080, 360);
    caption->setFrameShape(QFrame::Box);
    caption->setAlignment(Qt::AlignCenter);
    m_months = new QComboBox(this);
    m_months->setObjectName(QStringLiteral("月度名"));
    m_months->setEditable(false);
    m_months->setGeometry(twipsRect(1500, 1440, 3000, 360));
    m_decide = new QPushButton(QStringLiteral("決定"), this);
    m_decide->setObjectName(QStringLiteral("Cmd_開始"));
    m_decide->setGeometry(twipsRect(1200, 2280, 1500, 495));
    // Without this QDialog would let Enter press the button by itself; Enter is handled by the
    // onEnter() connections below instead.
    m_decide->setAutoDefault(false);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("Cmd_キャンセル"));
    cancel->setToolTip(QStringLiteral("プログラムを終了します。"));
    cancel->setGeometry(twipsRect(3000, 2280, 1500, 495));
    cancel->setAutoDefault(false);
    addDialogLabel(this, QStringLiteral("lbl_説明1"), QStringLiteral("※現在の月度から、前後６ヶ月分がリスト表示されます。"),
                   240, 3000, 5300, 270);
    addDialogLabel(this, QStringLiteral("lbl_説明2"), QStringLiteral("更に過去へ戻るには、目的の月度がリスト表示されるまで"),
                   240, 3300, 5300, 270);
    addDialogLabel(this, QStringLiteral("lbl_説明3"), QStringLiteral("古い月度への切替を繰り替えて下さい。"), 240, 3600,
                   5300, 270);
    m_status = addStatusBar(this, 5715, 4770);
    setWholeSize(this, QSize(twips(5715), twips(4770)));

    // Enter in the list only moves the focus to the button, so a second Enter is needed to decide.
    onEnter(m_months, [this] { m_decide->setFocus(); });
    onClick(m_decide, this, [this] { decide(); });
    onEnter(m_decide, [this] { decide(); });
    onCloseClick(cancel, this);
    onEnter(cancel, [this] { reject(); });

    // A database error does not stop the dialog from opening. If it struck before the labels were
    // added, the list is empty and decide() refuses for want of a selection.
    try {
        setProgress(m_status, QStringLiteral("※※　月度 確認中　※※※"));
        const MonthList list = buildMonthSwitchList(m_state, m_workDb);
        setProgress(m_status, QStringLiteral("※※　月度 設定中　※※※"));
        m_months->addItems(list.labels);
        setProgress(m_status, QStringLiteral("※※　入力月度 読み込み中　※※"));
        // An index of -1 leaves the list without a selection.
        m_months->setCurrentIndex(list.preselected);
    } catch (const DbError &e) {
        // The box belongs to the parent because the dialog itself is not on the screen yet.
        MessageService::show(QStringLiteral("月度の一覧を作成できません。\r\n【エラー内容】\r\n") + e.message(),
                             QStringLiteral("エラー"), MsgIcon::Critical, MsgButtons::Ok, 1, parent);
    }
    setProgress(m_status, QString());
}

// Checks the selection, resolves it to a date and folder, and stores it. The first two failures
// leave the dialog open for another choice; a failed write ends the program.
void MonthSwitchDialog::decide()
{
    if (m_months->currentIndex() < 0) {
        MessageService::show(QStringLiteral("[月度]を選択してください。"), QStringLiteral("月度 不正"), MsgIcon::Critical,
                             MsgButtons::Ok, 1, this);
        return;
    }
    setProgress(m_status, QStringLiteral("※※　月度 確認中　※※"));
    std::optional<MonthChoice> choice;
    try {
        choice = findMonthChoice(m_workDb, m_months->currentText());
    } catch (const DbError &) {
        // A database error is treated like a label that was not found, so both end in the same
        // message.
        choice.reset();
    }
    if (!choice || !choice->month.isValid()) {
        MessageService::show(QStringLiteral("[月度]を設定できません。確認してください。"), QStringLiteral("月度 不正"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        return;
    }
    setProgress(m_status, QStringLiteral("※※　INIファイル（DATASOURCE・NAME)変更　※※※"));
    // The state already holds the new month when this fails, so the launcher cannot simply carry
    // on with the old one.
    if (!applyMonthChoice(m_state, *choice)) {
        MessageService::show(QStringLiteral("INIファイルの初期化に失敗しました。"), QStringLiteral("DATASOURCE・NAME変更"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        // Rejected before the exit, so the caller does not relabel its menu for a month that was
        // not saved.
        reject();
        fatalExit();
        return;
    }
    setProgress(m_status, QString());
    accept();
}

} // namespace kb::launcher
