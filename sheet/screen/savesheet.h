#pragma once

#include "storedsheet/save/sheetsnapshot.h"

// The save of the sheet on screen: the five check stages over the four sheet
// windows, then the one transaction that stores the sheet.
namespace kb::sheet {

class MeinFrm;

// The sheet as the main window, the three pages (created with their initial
// values when never opened), every row of W_往療 and the program values hold
// it. Throws DbError when W_往療 cannot be read.
SheetSnapshot readSheetSnapshot(MeinFrm &window);

// Checks the sheet stage by stage, showing each stage's progress text in the
// main window's status bar, and stores it. 0 when it was saved. -1 when a
// check refused it (its box shown, the window of the field shown with the
// field focused, the other three sheet windows hidden, the status emptied),
// when a question was answered No, or when the store failed (its box shown).
// A never-stored sheet whose ID another sheet took meanwhile is offered the
// next free ID, and stored under it (shown in 患者ID) when the user agrees. A
// stored sheet that another program changed since it was loaded is not saved;
// the user is asked whether to read it again, and the main window reads it
// again, the edits given up, once the save has returned.
int saveSheetOnScreen(MeinFrm &window);

} // namespace kb::sheet
