#pragma once

#include <QString>

// The preparations of the illness and card pages and the load stages that put
// a stored sheet on them; sheetseams runs these unless a test replaces them.
namespace kb::sheet {

class MeinFrm;

// Copies the main window's header onto the illness page (created if need be).
void prepareSickPage(MeinFrm &window);

// Fills the illness page from the patient's E_受療者票（傷病等） row; without a
// row the page keeps its defaults. Throws DbError.
void loadIllnessStage(MeinFrm &window, const QString &patientId);

} // namespace kb::sheet
