#pragma once

#include <QObject>
#include <QPointer>

#include "sheet/pages/techniquefrm.h"

#include <functional>

class QWidget;

namespace kb {
class Database;
class DbError;
}

namespace kb::sheet {

class SheetPage;
class TechniqueFrm;
struct TechniqueHost;
class SickFrm;
class InsuranceFrm;
class PrintFrm;
struct PrintHost;

enum class SheetWindow { Technique, Sick, Insurance, Print };
// A page button's target (PageTarget) is the number of its sheet window.
static_assert(int(SheetWindow::Technique) == PageTechnique && int(SheetWindow::Sick) == PageSick
              && int(SheetWindow::Insurance) == PageInsurance && int(SheetWindow::Print) == PagePrint);

// Owns the pages of the sheet on screen and the print window. A page is
// created hidden the first time it is asked for (its month label copied from
// the main window) and lives until it is unloaded (the calendar page is then
// kept aside and, when asked for again, made ready as if built anew); every other part of the
// program reaches the pages only through here. Showing a page hides the main
// window; the page's way back hides the page and shows the main window again.
class PageOwner : public QObject
{
    Q_OBJECT
public:
    PageOwner(QWidget *mainWindow, std::function<QString()> monthCaption);
    ~PageOwner() override;

    // The month database the pages read their lists from when they are created.
    void setMonthDb(Database *month) { m_monthDb = month; }
    // The work database of the postal look-ups of the card page.
    void setWorkDb(Database *work) { m_workDb = work; }

    TechniqueFrm *technique();
    SickFrm *sick();
    InsuranceFrm *insurance();
    PrintFrm *print();
    SheetPage *page(SheetWindow which);

    bool isLoaded(SheetWindow which) const;
    void unload(SheetWindow which);
    void unloadAll(); // the three pages and the print window

    // Shows the page (created if need be) in place of the main window.
    void show(SheetWindow which);
    // Shows the page (created if need be) in place of another page.
    void switchTo(SheetPage *from, SheetWindow to);

    // What a calendar page is built with; asked each time one is created.
    void setTechniqueHost(std::function<TechniqueHost()> host) { m_techniqueHost = std::move(host); }
    // Told the box of a coded column a choice is made in on a page (watchCodedBoxes).
    void setCodeChosen(std::function<void(const QString &box)> chosen) { m_codeChosen = std::move(chosen); }
    // Builds a calendar page ahead, kept for the first sheet, once the main
    // window has drawn itself and the events of that moment are done: a month
    // of day cells takes long to build, and the first sheet need not wait for it.
    void buildAheadAfterPaint();
    // Whether a calendar page is kept for the next sheet.
    bool hasSpareTechnique() const { return !m_spareTechnique.isNull(); }

    // What a print window is given; asked each time one is created.
    void setPrintHost(std::function<PrintHost()> host) { m_printHost = std::move(host); }
    // Back from the print window to the main window: unloaded, or only hidden (Alt+F4).
    void returnFromPrint(bool unloadIt);

signals:
    void returned(); // the main window is shown again
    // A page's button or key asks for another page or print (a PageTarget).
    void pageRequested(SheetPage *from, int target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template<typename T> T *ensure(QPointer<SheetPage> &slot);
    void adopt(SheetPage *page, QPointer<SheetPage> &slot);
    void connectPage(SheetPage *page);
    void buildAhead();
    QPointer<SheetPage> &slot(SheetWindow which);
    void backToMain(SheetPage *page);
    void listsFailed(const DbError &error);

    QWidget *m_main;
    Database *m_monthDb = nullptr;
    Database *m_workDb = nullptr;
    std::function<QString()> m_monthCaption;
    std::function<TechniqueHost()> m_techniqueHost;
    std::function<void(const QString &box)> m_codeChosen;
    std::function<PrintHost()> m_printHost;
    QPointer<SheetPage> m_technique;
    QPointer<SheetPage> m_sick;
    QPointer<SheetPage> m_insurance;
    QPointer<SheetPage> m_print;
    QPointer<TechniqueFrm> m_spareTechnique; // an unloaded or built-ahead calendar page, kept for the next sheet
    bool m_spareUntouched = false; // the kept page was built ahead and never handed out
    bool m_mainPainted = false;
    bool m_buildAheadWanted = false;
};

} // namespace kb::sheet
