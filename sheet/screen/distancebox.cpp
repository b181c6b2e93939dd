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

} // namespace kb::sheet
