/*
 * Composes the picture to save from the chart's back buffer and a legend strip below it. Text is
 * measured and the legend items are placed first, because their number of lines sets the image
 * height. Only then is the image created and painted, with the item positions moved down below the
 * plot.
 */
#include "scan/chart_picture.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "scan/chart_readout.h"
#include "scan/scan_chart.h"

QImage ChartPicture(const ScanChart& chart, const std::vector<int>& ports) {
    const QImage& plot = chart.backBuffer();
    const QFont font = chart.font();
    const QFontMetrics metrics(font);
    const int line = metrics.height() + 2;
    const int swatch = std::max(line / 2, 4);
    const int width = std::max(plot.width(), 1);

    // The view's span: from its first sample to its last.
    const ChartHistory& history = chart.history();
    const int first = chart.scrollPos();
    // With 500 samples, a plot 400 wide and first at 300, last is 499. An empty history gives -1,
    // and the span text then stays empty.
    const int last = std::min(history.Count(), first + plot.width()) - 1;
    QString span;
    if (last >= first && last >= 0) {
        span =
            QStringLiteral("samples %1-%2, %3")
                .arg(first)
                .arg(last)
                .arg(QString::fromStdString(ReadoutAgeText(
                    static_cast<double>(history.TimeMs(last) - history.TimeMs(first)) / 1000.0)));
    }

    // Lay the legend out first, to know how many lines it takes.
    struct Item {
        int port;
        QPoint at;
    };
    std::vector<Item> items;
    int x = 4;
    int row = 0;
    for (int port : ports) {
        const int itemWidth = swatch + 3 + metrics.horizontalAdvance(QString::number(port)) + 8;
        // The test x > 4 lets an item wider than the picture stay on its line instead of leaving
        // an empty one before it.
        if (x + itemWidth > width && x > 4) {
            x = 4;
            ++row;
        }
        items.push_back({port, QPoint(x, row * line)});
        x += itemWidth;
    }
    // The span is right-aligned on the last line and takes a line of its own when it would run
    // into the items there.
    if (!span.isEmpty() && x + metrics.horizontalAdvance(span) + 4 > width && x > 4) {
        ++row;
    }
    const int strip = (row + 1) * line + 4;

    QImage picture(width, plot.height() + strip, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(0, 0, plot);
    painter.setPen(QColor(0xA0, 0xA0, 0xA0));
    painter.drawLine(0, plot.height(), width - 1, plot.height());
    painter.setFont(font);
    const int top = plot.height() + 3;
    for (const Item& item : items) {
        const int y = top + item.at.y();
        // The colour in the swatch, the text dark: light series colours are no text on white.
        painter.setPen(QColor(0x60, 0x60, 0x60));
        painter.setBrush(QColor::fromRgb(chart.SeriesColor(item.port)));
        // The outline adds a pixel to the right and below, hence swatch - 1.
        painter.drawRect(QRect(item.at.x(), y + (line - swatch) / 2, swatch - 1, swatch - 1));
        painter.setPen(Qt::black);
        painter.drawText(QRect(item.at.x() + swatch + 3, y, width, line),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(item.port));
    }
    painter.setPen(QColor(0x50, 0x50, 0x50));
    painter.drawText(QRect(0, top + row * line, width - 4, line), Qt::AlignRight | Qt::AlignVCenter,
                     span);
    return picture;
}
