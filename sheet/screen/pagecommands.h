#pragma once

namespace kb::sheet {

class MeinFrm;
class SheetPage;

// A page's button or key for another page or for print (a PageTarget), asked
// on `from`. Another page is prepared, shown, and `from` hidden; print asks
// whether to save first and then shows the print window in place of `from`.
// The save is handed `from` when it has a status bar, else the main window.
// A failed save leaves the user where the save put them (the calendar page
// runs its activation again).
void runPageCommand(MeinFrm &window, SheetPage *from, int target);

} // namespace kb::sheet
