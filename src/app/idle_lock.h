// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tells when nobody has touched the keyboard or the mouse for a chosen time.
#include <QObject>
#include <QTimer>

namespace penwick {

class IdleLock : public QObject {
  Q_OBJECT
 public:
  explicit IdleLock(QObject* parent = nullptr);
  ~IdleLock() override;
  // 0 turns it off.
  void setMinutes(int minutes);
  int minutes() const { return _minutes; }
  // The wait itself, to the millisecond; 0 off.
  void setInterval(int milliseconds);
  // Starts the wait anew, as any input does.
  void restart();

 signals:
  void idle();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTimer _timer;
  int _minutes = 0;
  int _interval = 0;
};

}  // namespace penwick
