#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kb::sheet {

// The frame every page of a sheet shares: a top-level window of 15210 x 10620
// twips at the top left, without a close command, with the month label
// `当月度` copied from the main window and the button `Cmd_受療者票`, which
// (like Shift+F5 and Alt+F4) asks to go back to the main window.
class SheetPage : public QWidget
{
    Q_OBJECT
public:
    SheetPage(const QString &className, const QString &caption, const QString &monthCaption);

    QLabel *当月度() const { return m_month; }
    QPushButton *Cmd_受療者票() const { return m_back; }

signals:
    void backRequested();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_month;
    QPushButton *m_back;
};

} // namespace kb::sheet
