/*
 * A vertical percentage gauge. setProgress() clamps the value and turns the bar on, and clear()
 * turns it off. Both repaint only on a change, and paintEvent draws the frame alone or the frame
 * with the fill and text.
 */
#include "ui/common/Gauge.h"

#include <QPainter>

#include <algorithm>

namespace vornic {

Gauge::Gauge(QWidget* parent) : QWidget(parent) {
    resize(sizeHint());
}

void Gauge::setProgress(int value) {
    value = std::clamp(value, 0, 100);
    if (value == progress_ && showing_)
        return;
    progress_ = value;
    showing_ = true;
    update();
}

void Gauge::clear() {
    if (!showing_)
        return;
    showing_ = false;
    update();
}

void Gauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The frame is one pixel smaller, because a rectangle drawn with a one-pixel pen reaches one
    // pixel past its right and bottom edges.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(64, 64, 64));
    painter.drawRect(frame);

    if (!showing_)
        return;
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    // The fill is rounded to the nearest pixel. With the default 159 pixels the inside is 157
    // high, and at 50% (157 × 50 + 50) / 100 gives 79.
    const int filled = (inside.height() * progress_ + 50) / 100;
    painter.fillRect(inside.left(), inside.bottom() - filled + 1, inside.width(), filled, QColor(192, 192, 192));

    painter.setPen(Qt::black);
    painter.drawText(inside, Qt::AlignCenter, QString::number(progress_) + u'%');
}

} // namespace vornic
