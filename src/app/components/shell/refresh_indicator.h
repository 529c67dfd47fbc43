// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The round indicator that follows a pull past the top of a list and spins
// while the refresh runs.
#include <QWidget>

class QVariantAnimation;

namespace penwick {

class RefreshIndicator : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 36;
  explicit RefreshIndicator(QWidget* parent = nullptr);

  // 0..1 while the user pulls; shows the arc growing.
  void setProgress(double progress);
  void start();
  // Hides once it has been visible long enough to be seen.
  void finish();
  void cancel();
  bool isRunning() const { return _running; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QVariantAnimation* _spin;
  double _progress = 0;
  double _angle = 0;
  bool _running = false;
  qint64 _startedAt = 0;
};

}  // namespace penwick
