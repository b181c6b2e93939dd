#include "sheet/screen/distancebox.h"

#include "common/textentry.h"

#include <QLineEdit>


namespace kb::sheet {

void makeDistanceBox(QLineEdit *box, std::function<void(const QString &brought)> take)
{
    setCharacterLimit(box, DistanceBoxLength);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setImeMode(box, ImeModeDisabled);
    // Moving part of the box's own text inside it is no figure.
    filterBroughtText(
        box,
        [take = std::move(take)](const QString &brought) -> std::optional<QString> {
            take(brought);
            return std::nullopt;
        },
        OwnDrops::Refused);
}

void showDistance(QLineEdit *box, Distance distance)
{
    setTextPastLimit(box, distance.text());
}

QString leftDistanceText(const QLineEdit *box)
{
    const QString text = box->text();
    if (text.trimmed().isEmpty())
        return text;
    // What a person typed reads as its leading number ("1.2." as 1.2).
    if (box->isUndoAvailable())
        return Distance::ofText(text).text();
    // A text set from code is a stored figure: shown with its tenth where
    // the box takes that ("5" as "5.0", but "150" stays), else as it stands.
    const QString tenth = Distance::ofText(text).text();
    return isBoxDistance(text) && isBoxDistance(tenth) ? tenth : text;
}

void showLeftDistance(QLineEdit *box)
{
    const QString text = leftDistanceText(box);
    if (text != box->text())
        showDistance(box, Distance::ofText(text));
}

} // namespace kb::sheet
