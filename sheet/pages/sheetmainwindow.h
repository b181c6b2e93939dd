#pragma once

#include "storedsheet/save/sheetsnapshot.h"

#include <QString>
#include <QWidget>

// The main window of the patient sheet as its pages and the sheet's reading
// see it: typed values, never its controls by name.
namespace kb::sheet {

class SheetMainWindow
{
public:
    virtual ~SheetMainWindow() = default;

    // The main window's fields as they stand.
    virtual MainValues mainValues() const = 0;

    // An old-age (late-elderly) insurance kind is chosen: the insurer number
    // is then the main window's, and the card page may not search for one.
    virtual bool lateElderlyKind() const = 0;
    // The welfare kind chosen in まる福 (1-5); 0 for none.
    virtual int welfareKind() const = 0;
    // The insurance kind's name as shown ("" with none).
    virtual QString insuranceKindName() const = 0;
    // Whether the main window's insurer number takes input (a late-elderly sheet).
    virtual bool insurerNumberOpen() const = 0;
    virtual QString insurerNumber() const = 0;
    virtual void setInsurerNumber(const QString &number) = 0;
    // The clinic's row of the home-visit table and the practitioner's name
    // as the window shows them.
    virtual QString clinicPlaceName() const = 0;
    virtual QString clinicAddress() const = 0;
    virtual QString practitionerName() const = 0;
};

// The sheet's main window behind a widget, nullptr for any other widget.
inline const SheetMainWindow *sheetMainWindowOf(const QWidget *window) { return dynamic_cast<const SheetMainWindow *>(window); }

} // namespace kb::sheet
