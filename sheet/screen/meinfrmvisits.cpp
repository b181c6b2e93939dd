// The home-visit block of the main window: five rows onto the thirty of
// W_往療, the clinic row, the distance limits and the row commands.
#include "sheet/screen/meinfrm.h"

#include "common/step.h"
#include "common/formparts.h"
#include "common/textentry.h"
#include "platform/messageservice.h"
#include "sheet/lookups/ouryoid_frm.h"
#include "sheet/pages/formcolours.h"
#include "sheet/screen/programvalues.h"
#include "sheet/screen/sheettexts.h"
#include "storedsheet/save/sheetchecks.h"
#include "storedsheet/save/sheetsave.h"
#include "storedsheet/storedsheet.h"
#include "storedsheet/visitplacerules.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace kb::sheet {

// Empties the five visible rows, including the state kept beside the boxes. The work table is not
// touched.
void MeinFrm::往療クリア()
{
    for (int i = 0; i < VisibleVisitRows; ++i) {
        行[size_t(i)]->clear();
        往療ID[size_t(i)]->clear();
        前患家名[size_t(i)]->clear();
        住所[size_t(i)]->clear();
        距離[size_t(i)]->clear();
        Chk_特地[size_t(i)]->setChecked(false);
        m_placeFlagUnlisted[size_t(i)].clear();
        m_idTyped[size_t(i)] = false;
    }
}

// Fills the rows from the work table, starting at the position of the scroll bar.
void MeinFrm::往療表示()
{
    fillVisitRows(readVisitWindow(m_work, VScroll->value()));
}

// Writes rows into the boxes from the top. With fewer rows than boxes, the remaining boxes keep
// their content, so shiftVisitWindow clears them first.
void MeinFrm::fillVisitRows(const QList<VisitRow> &rows)
{
    for (int i = 0; i < rows.size() && i < VisibleVisitRows; ++i) {
        const VisitRow &r = rows.at(i);
        行[size_t(i)]->setText(QString::number(r.行));
        setTextPastLimit(往療ID[size_t(i)], r.往療ID);
        前患家名[size_t(i)]->setText(r.前患家名);
        住所[size_t(i)]->setText(r.住所);
        // The distance text as stored has priority. Without one, the number shows only if the row
        // has a name or a distance other than the default, so an unused row keeps an empty box.
        if (!r.距離Shown.isEmpty())
            setTextPastLimit(距離[size_t(i)], r.距離Shown);
        else if (!r.前患家名.trimmed().isEmpty() || r.距離 != Distance())
            showDistance(距離[size_t(i)], r.距離);
        // Ticked as every reader of a stored sheet charges it: only 1 is a special area.
        Chk_特地[size_t(i)]->setChecked(flagOfCode(r.特別地域FLG));
        m_placeFlagUnlisted[size_t(i)] = r.特別地域Unlisted;
    }
}

// The boxes as rows for the work table. The unlisted flag kept by fillVisitRows is passed back
// with each row, as the tick box alone cannot hold it.
std::array<VisibleVisitRow, VisibleVisitRows> MeinFrm::visibleVisitRows() const
{
    std::array<VisibleVisitRow, VisibleVisitRows> rows;
    for (int i = 0; i < VisibleVisitRows; ++i) {
        rows[size_t(i)] = {行[size_t(i)]->text(), 往療ID[size_t(i)]->text(), 前患家名[size_t(i)]->text(),
                           住所[size_t(i)]->text(), leftDistanceText(距離[size_t(i)]),
                           Chk_特地[size_t(i)]->isChecked(), m_placeFlagUnlisted[size_t(i)]};
    }
    return rows;
}

void MeinFrm::SaveVisitRows()
{
    kb::sheet::SaveVisitRows(m_work, visibleVisitRows());
}

// Marks a row as current by colour and remembers it in m_visitRow. カーソル無 does not reset that
// number, so a row command still knows its row after the focus has left it.
void MeinFrm::カーソル有(int row)
{
    for (QWidget *w : std::initializer_list<QWidget *>{往療ID[size_t(row)], 前患家名[size_t(row)], 住所[size_t(row)],
                                                      距離[size_t(row)], 特地lbl[size_t(row)], Chk_特地[size_t(row)]})
        setBackColour(w, bgrColor(CurrentBack));
    m_visitRow = row;
}

void MeinFrm::カーソル無(int row)
{
    // With home visits off, the colours are left as they are and not set back to the open-row
    // colour.
    if (!Opt_往療あり->isChecked())
        return;
    for (QWidget *w : std::initializer_list<QWidget *>{往療ID[size_t(row)], 前患家名[size_t(row)], 住所[size_t(row)],
                                                      距離[size_t(row)], 特地lbl[size_t(row)], Chk_特地[size_t(row)]})
        setBackColour(w, windowColour());
}

void MeinFrm::paintClinicRow(bool current)
{
    const QColor back = current ? bgrColor(CurrentBack) : windowColour();
    for (QWidget *w : std::initializer_list<QWidget *>{往療ID_施術所, 前患家名_施術所, 住所_施術所, 距離_施術所,
                                                      特地lbl_施術所, Chk_特地_施術所})
        setBackColour(w, back);
}

// The remembered row, or -1 when it is not one of the visible rows. The row commands then send the
// person to the first name box.
int MeinFrm::currentRow() const
{
    return m_visitRow >= 0 && m_visitRow < VisibleVisitRows ? m_visitRow : -1;
}

// Turns a visible row into its place in the whole list by reading its label. If the window starts
// at 8, visible row 1 is labelled 9 and gives 9.
int MeinFrm::listPosition(int row) const
{
    return int(leadingNumber(行[size_t(row)]->text()));
}

QList<QWidget *> MeinFrm::column(int which) const
{
    QList<QWidget *> cells;
    for (int i = 0; i < VisibleVisitRows; ++i) {
        switch (which) {
        case 0: cells.append(往療ID[size_t(i)]); break;
        case 1: cells.append(前患家名[size_t(i)]); break;
        case 2: cells.append(住所[size_t(i)]); break;
        case 3: cells.append(距離[size_t(i)]); break;
        default: cells.append(Chk_特地[size_t(i)]); break;
        }
    }
    return cells;
}

// Moves the focus up or down within one column and scrolls at the edge. From row 4 of five, step 1
// gives target 5, which is outside, so the list scrolls by one and the focus stays in row 4. It
// returns false when the list cannot go further.
bool MeinFrm::moveInColumn(QList<QWidget *> cells, int row, int step, bool upFromTopToClinic)
{
    const int target = row + step;
    if (target >= 0 && target < VisibleVisitRows) {
        cells.at(target)->setFocus();
        return true;
    }
    if (step < 0) {
        if (VScroll->value() > VScroll->minimum()) {
            VScroll->setValue(VScroll->value() - 1);
            selectActiveText(cells.at(row));
            return true;
        }
        // At the very top of the list, the clinic's distance box counts as the row above, if the
        // caller asks for it.
        if (upFromTopToClinic) {
            距離_施術所->setFocus();
            return true;
        }
        return false;
    }
    if (VScroll->value() < VScroll->maximum()) {
        VScroll->setValue(VScroll->value() + 1);
        selectActiveText(cells.at(row));
        return true;
    }
    return false;
}

// Shared path for scrolling, inserting and deleting: hands the visible rows to shiftVisitRows and
// shows the window it returns. An empty result means a database error that has already been shown;
// a result with shifted false means that the rows were refused and the boxes left alone.
std::optional<ShiftedVisitWindow> MeinFrm::shiftVisitWindow(VisitShift shift, int p, int first, const QString &failed)
{
    try {
        const ShiftedVisitWindow window = shiftVisitRows(m_work, visibleVisitRows(), shift, p, first);
        if (window.shifted) {
            // Cleared only after the work table has taken the rows, because until then the boxes
            // hold the only copy of what was typed.
            往療クリア();
            fillVisitRows(window.rows);
        }
        return window;
    } catch (const DbError &e) {
        // Nothing was written: the rows on screen are as the person left them,
        // typed places included, for the command to be tried again or the
        // sheet saved.
        MessageService::show(failed + QStringLiteral("\r\n入力した内容は画面に残っています。"
                                                     "もう一度実行するか、そのまま保存してください。\r【エラー内容】")
                                 + e.message(),
                             QStringLiteral("エラー"), MsgIcon::Exclamation, MsgButtons::Ok, 1, this);
        return std::nullopt;
    }
}

// Writes the rows on screen back and shows those at the new bar position. If that fails, the bar
// returns to the first row still shown: with label 4 on top, it goes back to 4.
void MeinFrm::scrollChanged()
{
    if (!VScroll->isEnabled())
        return;
    if (shiftVisitWindow(VisitShift::None, 0, VScroll->value(),
                         QStringLiteral("入力した往療先を書き込めなかったため、表示する行を移せませんでした。")))
        return;
    // The bar goes back to the rows the window still shows.
    const QSignalBlocker quiet(VScroll);
    // The blocker above keeps this correction from being handled as another scroll, which would
    // try the failed write again.
    VScroll->setValue(std::max(VScroll->minimum(), listPosition(0)));
}

void MeinFrm::insertRow()
{
    const int r = currentRow();
    if (r < 0) {
        前患家名[0]->setFocus();
        return;
    }
    // The place in the list comes from the row label, not from the visible index, since the window
    // may be scrolled.
    const std::optional<ShiftedVisitWindow> done = shiftVisitWindow(
        VisitShift::Insert, listPosition(r), VScroll->value(), QStringLiteral("行を挿入できませんでした。"));
    // Only a refused insert gets this message. After a database error the result is empty and
    // shiftVisitWindow has already spoken.
    if (done && !done->shifted) {
        MessageService::show(QStringLiteral("30行目に[前患家名]が入力されているため、行を挿入できません。\r\n"
                                            "不要な行を削除してから挿入してください。"),
                             QStringLiteral("行挿入"), MsgIcon::Critical, MsgButtons::Ok, 1, this);
    }
    往療ID[size_t(r)]->setFocus();
}

void MeinFrm::deleteRow()
{
    const int r = currentRow();
    if (r < 0) {
        前患家名[0]->setFocus();
        return;
    }
    const MsgResult answer = MessageService::show(QStringLiteral("選択されている行を削除します。\r\nよろしいですか？"),
                                                  QStringLiteral("行削除"), MsgIcon::Question, MsgButtons::YesNo, 2, this);
    if (answer != MsgResult::Yes)
        return;
    // The result is not needed, as an error has been shown by then and the focus goes back to the
    // row either way.
    shiftVisitWindow(VisitShift::Delete, listPosition(r), VScroll->value(), QStringLiteral("行を削除できませんでした。"));
    往療ID[size_t(r)]->setFocus();
}

void MeinFrm::idSearch()
{
    const int r = currentRow();
    if (r < 0) {
        前患家名[0]->setFocus();
        return;
    }
    // The button reuses the F1 branch of visitIdKey through a made-up key event, so both ways of
    // searching behave alike.
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    visitIdKey(r, &f1);
}

// Keys of a 往療ID box. m_idTyped records that a key which may change the ID was pressed, and Enter
// looks the patient up only then.
void MeinFrm::visitIdKey(int row, QKeyEvent *event)
{
    QLineEdit *id = 往療ID[size_t(row)];
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (id->text().trimmed().isEmpty()) {
            m_idTyped[size_t(row)] = false;
            前患家名[size_t(row)]->setFocus();
            return;
        }
        // An ID that was not typed needs no lookup. Running one would overwrite the name and
        // address already in the row.
        if (!m_idTyped[size_t(row)]) {
            前患家名[size_t(row)]->setFocus();
            return;
        }
        id->setText(patientIdText(id->text()));
        visitIdLookup(row);
        return;
    case Qt::Key_F1: {
        const Step searching; // the lookup of the ID picked reads the month
        const QString picked = OuryoID_Frm::pick(m_month, CurrentInstitutionId.toLongLong(), this);
        if (picked.isEmpty()) {
            id->setFocus();
            return;
        }
        setTextPastLimit(id, picked);
        visitIdLookup(row);
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        moveInColumn(column(0), row, event->key() == Qt::Key_Up ? -1 : 1);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
        return;
    default:
        m_idTyped[size_t(row)] = true;
        return;
    }
}

// Fetches the name and address for the ID in the row. On success the typed mark is cleared and the
// focus goes to the distance; on failure the mark stays, so the next Enter after typing looks up
// again.
bool MeinFrm::visitIdLookup(int row)
{
    QLineEdit *id = 往療ID[size_t(row)];
    try {
        const std::optional<VisitPatient> patient = readVisitPatient(m_month, id->text());
        if (!patient) {
            MessageService::show(QStringLiteral("該当する[患者ＩＤ]は登録されていません。"),
                                 QStringLiteral("患者ＩＤ 不正"), MsgIcon::Critical, MsgButtons::Ok, 1, this);
            id->setFocus();
            selectActiveText(id);
            return false;
        }
        前患家名[size_t(row)]->setText(patient->name);
        住所[size_t(row)]->setText(addressAfterPrefecture(patient->address, 30));
    } catch (const DbError &e) {
        showDbError(e.message());
        return false;
    }
    m_idTyped[size_t(row)] = false;
    距離[size_t(row)]->setFocus();
    return true;
}

void MeinFrm::rowDistanceRule(int row)
{
    // Only an edit of the box runs the check (rowDistanceRule is tied to
    // textEdited): a row the list shows holds its stored place, which the save
    // refuses until it is changed; emptying it would store 0.0 unseen.
    if (行[0]->text().isEmpty() || !距離[0]->isEnabled())
        return;
    // The tenths the boxes show, as the save compares them.
    QString text;
    // Either limit refuses the entry: the maximum of the institution or the one set by the
    // clinic's distance. The case only chooses the message, and the box is emptied for both.
    switch (distanceLimitPassed(Distance::ofText(距離[size_t(row)]->text()), Distance::ofText(距離_施術所->text()),
                                CurrentInstitution.最大距離)) {
    case DistanceLimit::MaxDistance: text = maxDistanceText(CurrentInstitution.最大距離); break;
    case DistanceLimit::Clinic: text = clinicDistanceText(); break;
    case DistanceLimit::None: return;
    }
    MessageService::show(text, QStringLiteral("距離 不正"), MsgIcon::Critical, MsgButtons::Ok, 1, this);
    距離[size_t(row)]->clear();
}

void MeinFrm::clinicDistanceRule()
{
    // Only an edit of the box runs it (tied to textEdited), as a place's: a
    // loaded clinic beyond 最大距離 shows as stored, the load names it and
    // the save refuses it until it is changed.
    if (!beyondMaxDistance(Distance::ofText(距離_施術所->text()), CurrentInstitution.最大距離))
        return;
    MessageService::show(maxDistanceText(CurrentInstitution.最大距離), QStringLiteral("距離 不正"), MsgIcon::Critical,
                         MsgButtons::Ok, 1, this);
    // Clearing by code does not emit textEdited, so the rule does not run a second time on the
    // empty box.
    距離_施術所->clear();
}

// Takes over a distance that was not typed into the box. A negative row means the clinic; text
// that is not wholly a number is refused and the box keeps its value.
void MeinFrm::distanceBrought(int row, const QString &brought)
{
    const std::optional<Distance> distance = Distance::ofWholeText(brought);
    if (!distance) {
        MessageService::show(distanceNotANumberText(), QStringLiteral("距離 不正"), MsgIcon::Critical, MsgButtons::Ok,
                             1, this);
        return;
    }
    if (row < 0) {
        showDistance(距離_施術所, *distance);
        // Called directly because text set by code does not emit textEdited, the signal that runs
        // the rule for typed input.
        clinicDistanceRule();
    } else {
        showDistance(距離[size_t(row)], *distance);
        rowDistanceRule(row);
    }
}

// Names the loaded places beyond the limits without changing a box. It reads the work table rather
// than the five visible rows, so places scrolled out of view are covered too. An empty text means
// that there is nothing to name.
void MeinFrm::namePlacesBeyondLimits()
{
    if (!距離_施術所->isEnabled())
        return;
    QString text;
    try {
        text = placesBeyondLimitsText(readVisitWorkRows(m_work, false), Distance::ofText(距離_施術所->text()),
                                      CurrentInstitution.最大距離);
    } catch (const DbError &e) {
        showDbError(e.message());
        return;
    }
    if (!text.isEmpty())
        MessageService::show(text, QStringLiteral("距離 不正"), MsgIcon::Exclamation, MsgButtons::Ok, 1, this);
}

} // namespace kb::sheet
