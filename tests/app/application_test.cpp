// SPDX-License-Identifier: GPL-3.0-or-later
// An error escaping an event handler ends that one operation: one line on
// standard error, and the event loop goes on.
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

#include "penwick_application.h"

using namespace penwick;

class ApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void errorInHandlerIsReportedAndLoopGoesOn() {
    std::fflush(stderr);
    std::FILE* file = std::tmpfile();
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(file), STDERR_FILENO);

    bool after = false;
    QTimer::singleShot(0, qApp, [] { throw std::runtime_error("store is closed"); });
    QTimer::singleShot(0, qApp, [&] { after = true; });
    QTRY_VERIFY(after);

    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::rewind(file);
    char text[256] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    QCOMPARE(QByteArray(text, int(n)), QByteArray("error: store is closed\n"));
  }
};

int main(int argc, char** argv) {
  PenwickApplication app(argc, argv);
  ApplicationTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "application_test.moc"
