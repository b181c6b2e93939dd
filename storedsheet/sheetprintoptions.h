#pragma once

#include <QString>
#include <QVariant>

namespace kb::sheet {

// The receipt fields and print flags of the sheet on screen: the loader fills
// them from the main row, the print window edits them and the save writes them
// back. Members are named after their columns of E_受療者票; a cleared sheet
// has empty texts and zero integers.
struct SheetPrintOptions
{
    QString 領収書（年号）; // the era code as text
    QString 領収書（年）;
    QString 領収書（月）;
    QString 領収書（日）;
    QString 領収書（材料代）;
    QString 領収書（その他）;
    QString 領収書（その他名）;
    QString 領収書（備考）;
    // 0 normal receipt, 1 detailed. No box shows it and no document prints it:
    // kept as the load read it (1.5 and 'a' too), so a save never writes
    // another form in its place.
    QVariant 領収書（形式） = 0;
    int 委任欄氏名FLG = 0;
    int 福祉施術所名FLG = 0;

    // What a person types into the print window's boxes of the two texts, in
    // CP932 bytes (a line break counting two).
    static constexpr int その他名Bytes = 20;
    static constexpr int 備考Bytes = 50;
};

} // namespace kb::sheet
