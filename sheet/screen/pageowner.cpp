/*
 * Creates the sheet's pages on demand, keeps one slot for each window and swaps them with the main
 * window on screen. The accessors fill an empty slot, connect the new page's signals and give it
 * its lists or host; unloading empties the slot and either deletes the page later or, for the
 * calendar, sets it aside as the spare. The spare can also be built ahead, after the main window's
 * first paint. Hosts, databases and callbacks are read when a page is created or used, so they
 * have to be set before the first page that needs them.
 */
#include "sheet/screen/pageowner.h"

#include "platform/database.h"
#include "platform/messageservice.h"
#include "sheet/pages/insurancefrm.h"
#include "sheet/pages/pagecontrols.h"
#include "sheet/pages/sheetmainwindow.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/pages/techniquefrm.h"
#include "sheet/print/printfrm.h"
#include "sheet/screen/programvalues.h"

#include <QEvent>

namespace kb::sheet {

// The main window becomes the QObject parent, so this object is destroyed with it at the latest.
// The event filter is there to notice the first paint.
PageOwner::PageOwner(QWidget *mainWindow, std::function<QString()> monthCaption)
    : QObject(mainWindow), m_main(mainWindow), m_monthCaption(std::move(monthCaption))
{
    m_main->installEventFilter(this);
}

// The pages are created without being handed a parent, so they are deleted here. A page already
// gone leaves a null QPointer, and deleting null does nothing.
PageOwner::~PageOwner()
{
    for (SheetWindow w : {SheetWindow::Technique, SheetWindow::Sick, SheetWindow::Insurance, SheetWindow::Print})
        delete slot(w).data();
    delete m_spareTechnique.data();
}

// Returns the slot itself, not a copy, so that callers can fill or clear it. Print leaves the
// switch to share the final return.
QPointer<SheetPage> &PageOwner::slot(SheetWindow which)
{
    switch (which) {
    case SheetWindow::Technique: return m_technique;
    case SheetWindow::Sick: return m_sick;
    case SheetWindow::Insurance: return m_insurance;
    case SheetWindow::Print: break;
    }
    return m_print;
}

// Must run once per page object: a second run would connect the signals again and each request
// would be handled twice. That is why technique() takes the spare into its slot without calling
// adopt().
void PageOwner::connectPage(SheetPage *page)
{
    page->hide();
    // The coded boxes of the page tell the main window of a choice made in them.
    const std::optional<CodedPage> coded = qobject_cast<TechniqueFrm *>(page) ? std::optional(CodedPage::Calendar)
                                           : qobject_cast<SickFrm *>(page)    ? std::optional(CodedPage::Illness)
                                           : qobject_cast<InsuranceFrm *>(page) ? std::optional(CodedPage::Card)
                                           : qobject_cast<PrintFrm *>(page)     ? std::optional(CodedPage::Print)
                                                                                : std::nullopt;
    // The callback is looked up at the moment of the choice, so one set after the page was built
    // is still told.
    if (coded)
        watchCodedBoxes(page, *coded, [this](const QString &box) {
            if (m_codeChosen)
                m_codeChosen(box);
        });
    connect(page, &SheetPage::backRequested, this, [this, page] { backToMain(page); });
    connect(page, &SheetPage::pageRequested, this, [this, page](int target) { emit pageRequested(page, target); });
}

void PageOwner::adopt(SheetPage *page, QPointer<SheetPage> &slot)
{
    connectPage(page);
    slot = page;
}

bool PageOwner::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the paint event before the window handles it. One paint is enough, so the
    // filter then takes itself off.
    if (watched == m_main && event->type() == QEvent::Paint && !m_mainPainted) {
        m_mainPainted = true;
        m_main->removeEventFilter(this);
        if (m_buildAheadWanted)
            buildAheadAfterPaint();
    }
    return QObject::eventFilter(watched, event);
}

// Reached from the public request and from the first paint. Whichever comes second queues the
// build: a request before the paint is only remembered, and a paint without a request starts
// nothing.
void PageOwner::buildAheadAfterPaint()
{
    m_buildAheadWanted = true;
    if (!m_mainPainted)
        return; // the first paint asks again
    m_buildAheadWanted = false;
    // Queued: the drawing just made reaches the screen before the build.
    QMetaObject::invokeMethod(this, &PageOwner::buildAhead, Qt::QueuedConnection);
}

void PageOwner::buildAhead()
{
    // Tested here rather than when queuing, because a sheet may have been opened while the call
    // waited in the event queue.
    if (m_technique || m_spareTechnique)
        return; // a sheet came first, or a page is kept already
    const TechniqueHost host = m_techniqueHost ? m_techniqueHost() : TechniqueHost{};
    auto *page = new TechniqueFrm(m_monthCaption ? m_monthCaption() : QString(), host);
    // Polished now, not by the events its widgets posted, which would run
    // when the first sheet is drawn.
    page->ensurePolished();
    connectPage(page);
    m_spareTechnique = page;
    m_spareUntouched = true;
}

// The static cast relies on each slot only ever holding its own page type, so T has to match the
// slot passed in.
template<typename T> T *PageOwner::ensure(QPointer<SheetPage> &slot)
{
    if (!slot)
        adopt(new T(m_monthCaption ? m_monthCaption() : QString()), slot);
    return static_cast<T *>(slot.data());
}

TechniqueFrm *PageOwner::technique()
{
    if (!m_technique) {
        const TechniqueHost host = m_techniqueHost ? m_techniqueHost() : TechniqueHost{};
        const QString caption = m_monthCaption ? m_monthCaption() : QString();
        // An unloaded calendar page is made ready again rather than built
        // anew: a month of day cells takes long to build.
        if (m_spareTechnique && m_spareTechnique->fits(host)) {
            // A page built ahead and never shown is as its build left it.
            if (!m_spareUntouched)
                m_spareTechnique->reload(host, caption);
            // The spare was connected when it was first created, so moving the pointer is all that
            // is left to do.
            m_technique = m_spareTechnique.data();
            m_spareTechnique.clear();
            m_spareUntouched = false;
        } else {
            // A spare that does not fit the present host is dropped and a new page built in its
            // place.
            if (m_spareTechnique)
                m_spareTechnique->deleteLater();
            m_spareTechnique.clear();
            m_spareUntouched = false;
            adopt(new TechniqueFrm(caption, host), m_technique);
        }
    }
    return static_cast<TechniqueFrm *>(m_technique.data());
}
SickFrm *PageOwner::sick()
{
    // Noted before ensure() fills the slot, since afterwards a new page could not be told from an
    // old one. The month text and lists are therefore set once per page; a month database set
    // later does not reach a page that already exists.
    const bool fresh = !m_sick;
    SickFrm *page = ensure<SickFrm>(m_sick);
    if (fresh) {
        page->setCurrentMonthText(CurrentMonth);
        if (m_monthDb) {
            try {
                page->loadLists(*m_monthDb);
            } catch (const DbError &e) {
                listsFailed(e);
            }
        }
    }
    return page;
}
InsuranceFrm *PageOwner::insurance()
{
    const bool fresh = !m_insurance;
    InsuranceFrm *page = ensure<InsuranceFrm>(m_insurance);
    if (fresh && m_monthDb) {
        try {
            // The cast gives null when the main window does not implement SheetMainWindow, and
            // attach() is then handed that null.
            page->attach(*m_monthDb, m_workDb, dynamic_cast<SheetMainWindow *>(m_main));
        } catch (const DbError &e) {
            listsFailed(e);
        }
    }
    return page;
}

void PageOwner::listsFailed(const DbError &error)
{
    // The page stays usable with empty lists; the engine's text says why.
    MessageService::show(QString::fromUtf8(error.what()), QStringLiteral("エラー"), MsgIcon::Exclamation,
                         MsgButtons::Ok, 1, m_main);
}
PrintFrm *PageOwner::print()
{
    const bool fresh = !m_print;
    PrintFrm *page = ensure<PrintFrm>(m_print);
    if (fresh && m_printHost)
        page->setHost(m_printHost());
    return page;
}

void PageOwner::returnFromPrint(bool unloadIt)
{
    // With no print window loaded nothing is shown or hidden, and returned() is not emitted.
    if (m_print)
        backToMain(m_print.data());
    if (unloadIt)
        unload(SheetWindow::Print);
}

SheetPage *PageOwner::page(SheetWindow which)
{
    switch (which) {
    case SheetWindow::Technique: return technique();
    case SheetWindow::Sick: return sick();
    case SheetWindow::Insurance: return insurance();
    case SheetWindow::Print: break;
    }
    return print();
}

bool PageOwner::isLoaded(SheetWindow which) const
{
    // The cast is needed only because slot() is not const; nothing is changed and, unlike page(),
    // no page is created.
    return !const_cast<PageOwner *>(this)->slot(which).isNull();
}

void PageOwner::unload(SheetWindow which)
{
    QPointer<SheetPage> &s = slot(which);
    if (!s)
        return;
    SheetPage *page = s.data();
    // Cleared first, so the page counts as unloaded at once and a new request does not get the one
    // waiting for deletion.
    s.clear();
    page->hide();
    if (which == SheetWindow::Technique) {
        // Kept, hidden and no longer loaded, for the next sheet (see technique()).
        if (m_spareTechnique)
            m_spareTechnique->deleteLater();
        m_spareTechnique = static_cast<TechniqueFrm *>(page);
        m_spareUntouched = false;
        return;
    }
    // Later, so that a page may ask for its own unload from one of its handlers.
    page->deleteLater();
}

void PageOwner::unloadAll()
{
    for (SheetWindow w : {SheetWindow::Sick, SheetWindow::Technique, SheetWindow::Insurance, SheetWindow::Print})
        unload(w);
}

void PageOwner::show(SheetWindow which)
{
    SheetPage *p = page(which);
    p->move(0, 0);
    p->show();
    p->activateWindow();
    m_main->hide();
}

void PageOwner::switchTo(SheetPage *from, SheetWindow to)
{
    SheetPage *p = page(to);
    p->move(0, 0);
    p->show();
    p->activateWindow();
    // A switch to the page already on screen must not hide it. Otherwise `from` is used unchecked,
    // so it may not be null.
    if (from != p)
        from->hide();
}

void PageOwner::backToMain(SheetPage *page)
{
    // The main window appears before the page goes, so one of them is on screen throughout;
    // returned() follows once the swap is done.
    m_main->show();
    m_main->activateWindow();
    page->hide();
    emit returned();
}

} // namespace kb::sheet
