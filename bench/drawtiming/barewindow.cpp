// A bare Qt window to compare a program's first drawing with: the launcher's
// size, background and fonts (the Japanese captions in the point sizes of its
// heading, buttons and labels), drawn by one paint handler with no controls,
// no databases and no start-up. drawtiming starts it beside the program.
//
//   barewindow [WIDTH HEIGHT]   (default: the launcher's 558 × 642)
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class BareWindow : public QWidget
{
public:
    BareWindow()
    {
        setWindowTitle(QStringLiteral("bare window"));
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(0x00, 0x40, 0x80));
        setPalette(pal);
        move(0, 0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(Qt::white);
        struct Line
        {
            int pointSize;
            bool bold;
            QString text;
        };
        const Line lines[] = {
            {18, true, QStringLiteral("ケルボラ [令和7年 3月分]")},
            {11, false, QStringLiteral("（施術者） 岬野 太郎")},
            {12, false, QStringLiteral("受療者票入力　基本業務　来院暦入力　月度 切替")},
            {10, false, QStringLiteral("同意期間期限切れリスト　満65・70・75歳到達者リスト")},
            {9, false, QStringLiteral("岬野版 Ver.250501")},
        };
        int y = 10;
        for (const Line &line : lines) {
            QFont f = font();
            f.setPointSize(line.pointSize);
            f.setBold(line.bold);
            p.setFont(f);
            const int h = QFontMetrics(f).height();
            p.drawText(QRect(0, y, width(), h), Qt::AlignCenter, line.text);
            y += h + 40;
        }
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    BareWindow window;
    const QStringList args = app.arguments();
    const QSize size = args.size() >= 3 ? QSize(args.at(1).toInt(), args.at(2).toInt()) : QSize(558, 642);
    window.setFixedSize(size);
    window.show();
    return app.exec();
}
