#include "platform/paintcache.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The most any channel of any pixel differs between two images of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return most;
}

// A form of text boxes, option buttons and check boxes in the states and
// colours the windows use, painted twice in a row (the second time from the
// kept pieces).
std::unique_ptr<QWidget> form(QStyle *style)
{
    auto window = std::make_unique<QWidget>();
    window->resize(420, 300);
    window->setStyle(style);
    const auto add = [&](QWidget *w, int x, int y, int width, int height) {
        w->setParent(window.get());
        w->setStyle(style);
        w->setGeometry(x, y, width, height);
    };
    int y = 4;
    for (int k = 0; k < 5; ++k, y += 34) {
        auto *edit = new QLineEdit(QStringLiteral("岬野 %1").arg(k));
        add(edit, 4, y, 150 + 7 * k, 24 + k * 2);
        edit->setEnabled(k != 1);
        edit->setReadOnly(k == 2);
        if (k == 3) {
            QPalette p = edit->palette();
            p.setColor(QPalette::Base, QColor(0xff, 0xff, 0xc0));
            edit->setPalette(p);
        }
        auto *radio = new QRadioButton(QStringLiteral("負担%1割").arg(k));
        add(radio, 200, y, 100, 24);
        radio->setChecked(k % 2 == 0);
        radio->setEnabled(k != 3);
        auto *check = new QCheckBox(QStringLiteral("右上肢"));
        add(check, 310, y, 100, 24);
        check->setTristate(k == 4);
        check->setCheckState(k == 4 ? Qt::PartiallyChecked : k % 2 ? Qt::Checked : Qt::Unchecked);
        check->setEnabled(k != 1);
    }
    // A box without a frame beside one with it, same size and colours.
    auto *framed = new QLineEdit(QStringLiteral("枠あり"));
    add(framed, 4, y, 120, 24);
    auto *frameless = new QLineEdit(QStringLiteral("枠なし"));
    add(frameless, 140, y, 120, 24);
    frameless->setFrame(false);
    window->findChildren<QLineEdit *>().at(4)->setFocus();
    return window;
}

QImage painted(QWidget *window)
{
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xec, 0xe9, 0xd8));
    QPainter painter(&image);
    window->render(&painter);
    return image;
}

// The kept pieces paint what the style paints: the form painted through them
// (first drawn, then copied) is the form the style paints, to the rounding of
// one blend.
TEST(PaintCachingStyle, PaintsWhatItsBaseStylePaints)
{
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    std::unique_ptr<QStyle> kept(kb::makePaintCachingStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    const std::unique_ptr<QWidget> expected = form(plain.get());
    const std::unique_ptr<QWidget> actual = form(kept.get());
    const QImage reference = painted(expected.get());
    const QImage first = painted(actual.get());
    const QImage second = painted(actual.get());
    EXPECT_LE(largestDifference(reference, first), 2);
    EXPECT_EQ(first, second);

    // A change of state or colour is painted anew, not taken from a kept piece.
    auto *edit = actual->findChildren<QLineEdit *>().at(0);
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, Qt::red);
    edit->setPalette(p);
    auto *expectedEdit = expected->findChildren<QLineEdit *>().at(0);
    expectedEdit->setPalette(p);
    EXPECT_LE(largestDifference(painted(expected.get()), painted(actual.get())), 2);
}

} // namespace
