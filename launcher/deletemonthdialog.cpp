/*
 * Lets the user pick an old month and moves its folder, with every older listed one, to the trash.
 * The constructor lays out the controls and fills the list from buildDeleteMonthList(), keeping
 * the result in m_months. deleteChosen() later works from that same list, so the folders are not
 * read again in between. The label text ties the two together: it is what the list shows and also
 * what selects the month to delete. Control positions and sizes are given in twips, and progress
 * is written to the status bar.
 */
#include "launcher/deletemonthdialog.h"

#include "common/command.h"
#include "common/formparts.h"
#include "launcher/formhelpers.h"
#include "platform/messageservice.h"
#include "platform/processes.h"
#include "common/windowplacement.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace kb::launcher {

DeleteMonthDialog::DeleteMonthDialog(LauncherState &state, Database &workDb, QWidget *parent, TrashMover mover)
    : QDialog(parent), m_state(state), m_workDb(workDb), m_mover(std::move(mover))
{
    // An empty std::function throws when called, so the default must be in place before
    // deleteChosen() can hand m_mover on. The test is on the member because the parameter has
    // already been moved from.
    if (!m_mover)
        m_mover = [](const QString &path, QString *error) { return moveToTrash(path, error); };

    setObjectName(QStringLiteral("Delete_Frm"));
    setWindowTitle(QStringLiteral("月度データ削除"));
    setModal(true);
    move(0, 0);

    addTitleBox(this, QStringLiteral("月度データ　削除"), 240, 150, 5235, 555, true);
    addDialogLabel(this, QStringLiteral("lbl_説明1"), QStringLiteral("５年を超える月度データを表示します。"), 360, 900,
                   5000, 300);
    addDialogLabel(this, QStringLiteral("lbl_説明2"), QStringLiteral("削除する月度を選択してください。"), 360, 1200,
                   5000, 300);
    QLabel *caption =
        addDialogLabel(this, QStringLiteral("lbl_削除月度"), QStringLiteral("削除月度"), 360, 1740, 1080, 360);
    caption->setFrameShape(QFrame::Box);
    caption->setAlignment(Qt::AlignCenter);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("月度名"));
    m_list->setEditable(false);
    m_list->setGeometry(twipsRect(1500, 1740, 2900, 360));
    addDialogLabel(this, QStringLiteral("lbl_以前"), QStringLiteral("以前"), 4500, 1740, 900, 360);
    addDialogLabel(this, QStringLiteral("lbl_注意"), QStringLiteral("※削除した月度データは「ごみ箱」に移動します。"),
                   240, 2400, 5300, 300, true);
    m_delete = new QPushButton(QStringLiteral("削除"), this);
    m_delete->setObjectName(QStringLiteral("Cmd_開始"));
    m_delete->setGeometry(twipsRect(1200, 3000, 1500, 495));
    // Buttons in a QDialog are auto-default unless told otherwise. Turning it off leaves Enter to
    // the onEnter handlers below.
    m_delete->setAutoDefault(false);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("Cmd_キャンセル"));
    cancel->setToolTip(QStringLiteral("プログラムを終了します。"));
    cancel->setGeometry(twipsRect(3000, 3000, 1500, 495));
    cancel->setAutoDefault(false);
    m_status = addStatusBar(this, 5715, 5220);
    setWholeSize(this, QSize(twips(5715), twips(5220)));

    // Enter in the list only moves the focus on; a second Enter, now on the delete button, starts
    // the deletion, which still asks first.
    onEnter(m_list, [this] { m_delete->setFocus(); });
    onClick(m_delete, this, [this] { deleteChosen(); });
    onEnter(m_delete, [this] { deleteChosen(); });
    onCloseClick(cancel, this);
    onEnter(cancel, [this] { reject(); });

    try {
        setProgress(m_status, QStringLiteral("※※　月度 確認中　※※※"));
        // If this throws DbError the assignment is not reached, so m_months stays empty and the
        // dialog opens with nothing to choose.
        m_months = buildDeleteMonthList(m_state, m_workDb);
        setProgress(m_status, QStringLiteral("※※　月度 設定中　※※※"));
        for (const OldMonth &m : m_months)
            m_list->addItem(m.label);
    } catch (const DbError &e) {
        MessageService::show(QStringLiteral("月度の一覧を作成できません。\r\n【エラー内容】\r\n") + e.message(),
                             QStringLiteral("エラー"), MsgIcon::Critical, MsgButtons::Ok, 1, parent);
    }
    // QComboBox selects the first item by itself when one is added to an empty list. Index -1
    // undoes that, so the user has to choose a month and deleteChosen() can detect that none was
    // chosen.
    m_list->setCurrentIndex(-1);
    setProgress(m_status, QString());
}

void DeleteMonthDialog::deleteChosen()
{
    if (m_list->currentIndex() < 0) {
        MessageService::show(QStringLiteral("[削除月度]を選択してください。"), QStringLiteral("月度 不正"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        return;
    }
    const QString label = m_list->currentText();
    const MsgResult answer = MessageService::show(
        QStringLiteral("[") + label + QStringLiteral("] 以前の月度データを削除します。\r\n削除してもよろしいですか?"),
        QStringLiteral("月度データ削除"), MsgIcon::Question, MsgButtons::OkCancel, 1, this);
    if (answer != MsgResult::Ok)
        return;
    setProgress(m_status, QStringLiteral("※※　月度 確認中　※※"));
    // deleteMonthsUpTo() finds the month by its label and moves nothing when the label is unknown,
    // so an unlisted label is reported here instead of ending in a completion message that counts
    // 0.
    const bool listed = std::any_of(m_months.cbegin(), m_months.cend(),
                                    [&](const OldMonth &m) { return m.label == label; });
    if (!listed) {
        MessageService::show(QStringLiteral("[削除月度]を設定できません。確認してください。"), QStringLiteral("月度 不正"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        return;
    }
    setProgress(m_status, QStringLiteral("※※　月度 削除中　※※"));
    const DeleteOutcome outcome = deleteMonthsUpTo(m_months, label, m_mover);
    setProgress(m_status, QString());
    MessageService::show(deleteCompletionText(outcome), QStringLiteral("月度データ削除 完了"),
                         outcome.failed.isEmpty() ? MsgIcon::Information : MsgIcon::Exclamation, MsgButtons::Ok, 1,
                         this);
    // The dialog closes as accepted even when some folders could not be moved; the message before
    // it has already given their number.
    accept();
}

} // namespace kb::launcher
