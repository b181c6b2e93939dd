#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QPushButton;
class QStatusBar;

namespace kb::sheet {

// The pages a page button leads to, in the order of the buttons after
// `Cmd_受療者票`: the calendar, the illness page, the insurance card, print.
enum PageTarget { PageTechnique = 0, PageSick = 1, PageInsurance = 2, PagePrint = 3 };

// The frame every page of a sheet shares: a top-level window of 15210 x 10620
// twips at the top left, without a close command, with the month label
// `当月度` copied from the main window and the five page buttons, the page's
// own disabled. Every key reaches the page first: the apostrophe is dropped in
// every field, Shift+F5 (and Alt+F4, and a close from the window system) asks
// to go back to the main window, Shift+F6 to Shift+F9 ask for another page or
// print (the page's own key does nothing) and Esc puts the focus on the page's
// first field. What a request does is the page owner's business.
class SheetPage : public QWidget
{
    Q_OBJECT
public:
    SheetPage(const QString &className, const QString &caption, const QString &monthCaption);

    QLabel *当月度() const { return m_month; }
    QPushButton *Cmd_受療者票() const { return m_buttons[0]; }
    // The button of a target (PageTarget).
    QPushButton *pageButton(int target) const { return m_buttons[size_t(target) + 1]; }

    // The field Esc leads to; none by default.
    virtual QWidget *firstField() const { return nullptr; }

    // The page's status bar `StatusBar`, where a save asked from the page
    // shows its progress; nullptr for a page without one.
    QStatusBar *StatusBar() const { return m_statusBar; }

signals:
    void backRequested();
    void pageRequested(int target); // a PageTarget

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Gives the page its status bar along the bottom; the page's size is
    // then its whole window's.
    void addPageStatusBar();
    // Moves every control the page itself added, but `header`, down by
    // `twipsDown`: the page's body then stands clear of the page buttons.
    void moveBodyDown(int twipsDown, const QWidget *header);

private:
    void request(int target);

    QLabel *m_month;
    std::array<QPushButton *, 5> m_buttons {};
    int m_own = -1; // the page's own target, -1 for a window that is not one of the three pages
    QStatusBar *m_statusBar = nullptr;
    QList<QWidget *> m_frameControls; // title, month label and page buttons
};

} // namespace kb::sheet
