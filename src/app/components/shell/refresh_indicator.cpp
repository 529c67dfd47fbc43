// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/shell/refresh_indicator.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

#include "theme.h"

namespace penwick {

namespace {
// Draws an arc in one of two modes, chosen by _running. While it is false, setProgress sets the
// arc's length; after start() the length is fixed and the looping animation turns the arc through
// _angle. finish() puts off cancel() so that a quick refresh can still be seen, counting from the
// time start() noted, so start() must come first.
constexpr int kMinVisibleMs = 400;
}

RefreshIndicator::RefreshIndicator(QWidget* parent) : QWidget(parent), _spin(new QVariantAnimation(this)) {
  setFixedSize(kSize, kSize);
  // Lets mouse events through to what lies underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(QStringLiteral("Refreshing"));
  _spin->setStartValue(0.0);
  _spin->setEndValue(360.0);
  _spin->setDuration(900);
  _spin->setLoopCount(-1);
  connect(_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _angle = v.toDouble();
    update();
  });
  hide();
}

void RefreshIndicator::setProgress(double progress) {
  // A late pull update must not hide or shorten the spinning arc.
  if (_running) return;
  _progress = std::clamp(progress, 0.0, 1.0);
  setVisible(_progress > 0);
  raise();
  update();
}

void RefreshIndicator::start() {
  _running = true;
  _progress = 1;
  _startedAt = QDateTime::currentMSecsSinceEpoch();
  show();
  raise();
  _spin->start();
}

void RefreshIndicator::finish() {
  qint64 shown = QDateTime::currentMSecsSinceEpoch() - _startedAt;
  // A refresh done after 150 ms waits 250 more; from 400 ms on the wait is 0. With `this` as
  // context the call is dropped if the widget is destroyed first.
  QTimer::singleShot(std::max<qint64>(0, kMinVisibleMs - shown), this, [this] { cancel(); });
}

void RefreshIndicator::cancel() {
  _running = false;
  _progress = 0;
  _spin->stop();
  hide();
}

void RefreshIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color(colors::panel));
  p.drawEllipse(rect().adjusted(1, 1, -1, -1));
  QPen pen(color(colors::primary));
  pen.setWidthF(2.5);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QRectF arc = QRectF(rect()).adjusted(10, 10, -10, -10);
  // Qt measures arcs in sixteenths of a degree: progress 0.5 gives 150 degrees, so 2400.
  int span = static_cast<int>((_running ? 270 : 300 * _progress) * 16);
  // Qt's zero is at three o'clock and counts anticlockwise, so 90 starts at the top and the
  // negative span runs clockwise.
  p.drawArc(arc, static_cast<int>((90 - _angle) * 16), -span);
}

}  // namespace penwick
