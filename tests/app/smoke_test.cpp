/*
 * Checks that a plain widget can be created and shown.
 */
#include <QtTest>

class SmokeTest : public QObject {
  Q_OBJECT
 private slots:
  void widgetsWork() { QWidget w; w.show(); QVERIFY(w.isVisible()); }
};

QTEST_MAIN(SmokeTest)
#include "smoke_test.moc"
