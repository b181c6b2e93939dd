#pragma once

#include <QString>

// The preparations of the illness and card pages and the load stages that put
// a stored sheet on them; sheetseams runs these unless a test replaces them.
namespace kb::sheet {

class MeinFrm;

// Copies the main window's header onto the illness page (created if need be).
void prepareSickPage(MeinFrm &window);

// Copies the header, the region counts, the patient as the insured person
// (only into an empty 被保険者名 of a "本人" sheet) and the joined illness names
// onto the card page, and enables the second body chart only while the second
// region count has a value (else its boxes are unticked).
void prepareInsurancePage(MeinFrm &window);

// The illness names of the illness page joined as the pages show them.
QString joinedIllnessNames(MeinFrm &window);

// Fills the illness page from the patient's E_受療者票（傷病等） row; without a
// row the page keeps its defaults. Throws DbError.
void loadIllnessStage(MeinFrm &window, const QString &patientId);

// Fills the card page from E_受療者票（保険証） and the body chart from
// E_受療者票（人体図）; without a row the page keeps its defaults. Throw DbError.
void loadCardStage(MeinFrm &window, const QString &patientId);
void loadBodyChartStage(MeinFrm &window, const QString &patientId);

} // namespace kb::sheet
