// SPDX-License-Identifier: GPL-3.0-or-later
#include "penwick_application.h"

#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

namespace penwick {

PenwickApplication::PenwickApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool PenwickApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    std::fflush(stderr);
  }
  return false;
}

void reportStartupFailure(const QString& message) {
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  std::fflush(stderr);
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal") return;
  QMessageBox box(QMessageBox::Critical, "Penwick", message, QMessageBox::Ok);
  box.setAccessibleName("Start-up error");
  box.exec();
}

namespace {
long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return -1;
}

class FirstFrameProbe : public QObject {
 public:
  FirstFrameProbe(QWidget* window, std::function<bool()> loaded)
      : QObject(window), _window(window), _loaded(std::move(loaded)) {}

 protected:
  // Watches the whole application: the root itself is never painted while
  // opaque children cover it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !_seen && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == _window) {
      _seen = true;
      // Paint events of the children follow in the same pass; the frame is on
      // screen once control returns to the event loop.
      QTimer::singleShot(0, this, [this] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first-frame %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        QTimer::singleShot(500, this, [this] { reportWhenLoaded(); });
      });
    }
    return false;
  }

 private:
  // The memory of the window with every note read and the pages painted again.
  void reportWhenLoaded() {
    // A journal that stays locked is reported as it is after half a minute.
    if (_loaded && !_loaded() && ++_polls < 600) {
      QTimer::singleShot(50, this, [this] { reportWhenLoaded(); });
      return;
    }
    QTimer::singleShot(500, qApp, [] {
      std::printf("rss-kb %ld\n", residentKiB());
      std::fflush(stdout);
      QCoreApplication::quit();
    });
  }

  QWidget* _window;
  std::function<bool()> _loaded;
  bool _seen = false;
  int _polls = 0;
};
}  // namespace

void installStartupProbe(QWidget* window, std::function<bool()> loaded) {
  const char* probe = std::getenv("PENWICK_STARTUP_PROBE");
  if (!probe || std::string(probe) != "1") return;
  qApp->installEventFilter(new FirstFrameProbe(window, std::move(loaded)));
}

}  // namespace penwick
