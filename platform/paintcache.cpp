#include "platform/paintcache.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QHash>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <array>

namespace kb {

namespace {

// What a kept piece was drawn from: the piece, its state and size, and the
// colours it can be drawn in.
struct PieceKey
{
    int element = 0;
    uint state = 0;
    int lineWidth = 0; // a text box's frame (0: none)
    int features = 0;
    QSize size;
    int dprPercent = 100;
    std::array<QRgb, 14> colours{};

    bool operator==(const PieceKey &other) const = default;
};

size_t qHash(const PieceKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.element, key.state, key.lineWidth, key.features, key.size.width(), key.size.height(),
                      key.dprPercent,
                      qHashRange(key.colours.begin(), key.colours.end()));
}

PieceKey pieceKey(QStyle::PrimitiveElement element, const QStyleOption *option, qreal dpr)
{
    const QStyle::State state = option->state;
    const QPalette::ColorGroup group = !(state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (state & QStyle::State_Active) ? QPalette::Active
                                                                        : QPalette::Inactive;
    static constexpr QPalette::ColorRole Roles[] = {
        QPalette::Window, QPalette::WindowText, QPalette::Base,   QPalette::Text,
        QPalette::Button, QPalette::ButtonText, QPalette::Light,  QPalette::Midlight,
        QPalette::Mid,    QPalette::Dark,       QPalette::Shadow, QPalette::Highlight,
        QPalette::HighlightedText, QPalette::AlternateBase,
    };
    static_assert(std::size(Roles) == std::tuple_size_v<decltype(PieceKey::colours)>);
    PieceKey key;
    key.element = int(element);
    key.state = uint(state);
    key.size = option->rect.size();
    if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option)) {
        key.lineWidth = frame->lineWidth;
        key.features = int(frame->features);
    } else if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
        key.features = int(button->features);
    }
    key.dprPercent = qRound(dpr * 100);
    for (size_t k = 0; k < std::size(Roles); ++k)
        key.colours[k] = option->palette.color(group, Roles[k]).rgba();
    return key;
}

// The pieces kept; a window's worth many times over, emptied when full.
constexpr qsizetype MostPieces = 1024;

// True where the pieces are copied to whole device pixels: no scaling,
// rotation or fractional offset in the painter.
bool copiesWhole(const QPainter *painter)
{
    const QTransform t = painter->deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == qRound(t.dx()) && t.dy() == qRound(t.dy());
}

class PaintCachingStyle : public QProxyStyle
{
public:
    explicit PaintCachingStyle(QStyle *base) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        // A piece being drawn for keeping draws its parts (the frame of a
        // text box's field) straight into it.
        const bool kept = element == PE_PanelLineEdit || element == PE_IndicatorRadioButton
                          || element == PE_IndicatorCheckBox;
        if (!kept || m_drawingPiece || !painter->device() || !copiesWhole(painter)) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        Placed placed;
        if (!placeAtOrigin(element, option, widget, placed)) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const qreal dpr = painter->device()->devicePixelRatio();
        const PieceKey key = pieceKey(element, option, dpr);
        auto found = m_pieces.constFind(key);
        if (found == m_pieces.cend()) {
            QPixmap piece(option->rect.size() * dpr);
            piece.setDevicePixelRatio(dpr);
            piece.fill(Qt::transparent);
            QPainter p(&piece);
            p.setFont(painter->font());
            m_drawingPiece = true;
            QProxyStyle::drawPrimitive(element, placed.option(), &p, widget);
            m_drawingPiece = false;
            p.end();
            if (m_pieces.size() >= MostPieces)
                m_pieces.clear();
            found = m_pieces.insert(key, piece);
        }
        painter->drawPixmap(option->rect.topLeft(), *found);
    }

private:
    // The option of a kept piece, moved to the origin.
    struct Placed
    {
        QStyleOptionFrame frame;
        QStyleOptionButton button;
        bool isFrame = true;
        const QStyleOption *option() const
        {
            return isFrame ? static_cast<const QStyleOption *>(&frame) : static_cast<const QStyleOption *>(&button);
        }
    };

    mutable QHash<PieceKey, QPixmap> m_pieces;
    mutable bool m_drawingPiece = false;

    template<typename Option> static bool copyAtOrigin(const QStyleOption *option, Option &copy)
    {
        const auto *typed = qstyleoption_cast<const Option *>(option);
        if (!typed)
            return false;
        copy = *typed;
        copy.rect.moveTopLeft(QPoint(0, 0));
        return true;
    }

    // True, with the option copied to the origin, when the piece is one that is kept.
    static bool placeAtOrigin(PrimitiveElement element, const QStyleOption *option, const QWidget *widget,
                              Placed &placed)
    {
        if (option->rect.isEmpty() || option->rect.width() > 2000 || option->rect.height() > 200)
            return false;
        switch (element) {
        case PE_PanelLineEdit: {
            // Only a text box of its own: inside a combo or spin box the box
            // draws its field in its own way.
            if (!qobject_cast<const QLineEdit *>(widget) || !widget->parentWidget()
                || qobject_cast<const QComboBox *>(widget->parentWidget())
                || qobject_cast<const QAbstractSpinBox *>(widget->parentWidget()))
                return false;
            placed.isFrame = true;
            return copyAtOrigin(option, placed.frame);
        }
        case PE_IndicatorRadioButton:
        case PE_IndicatorCheckBox:
            placed.isFrame = false;
            return copyAtOrigin(option, placed.button);
        default:
            return false;
        }
    }
};

} // namespace

QStyle *makePaintCachingStyle(QStyle *base)
{
    return new PaintCachingStyle(base);
}

void installPaintCachingStyle(QApplication &app)
{
    // Installed again (a fresh set of pieces), it takes the base it had.
    const QStyle *current = QApplication::style();
    if (const auto *kept = dynamic_cast<const PaintCachingStyle *>(current))
        current = kept->baseStyle();
    app.setStyle(makePaintCachingStyle(QStyleFactory::create(current->name())));
}

} // namespace kb
