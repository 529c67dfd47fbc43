// SPDX-License-Identifier: GPL-3.0-or-later
// A journal that cannot be opened: every journal page says why and offers
// Retry, shows nothing of an empty journal, and the file is left untouched.
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app.h"
#include "base/paths.h"
#include "components/shell/journal_unavailable.h"
#include "penwick.h"
#include "store_scope.h"
#include "test_support.h"
#include "views/dashboard_screen.h"
#include "views/home_screen.h"

using namespace penwick;
namespace fs = std::filesystem;

class JournalUnavailableTest : public QObject {
  Q_OBJECT

  static std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private slots:
  void damagedJournalIsSaidSoOnEveryPageAndRetryOpensItOnceMended() {
    testing::TempDataHome home;
    const fs::path db = dataDir() / "default.sqlite";
    fs::create_directories(db.parent_path());
    std::ofstream(db, std::ios::binary) << "half a journal, or something else entirely";
    const std::string before = bytesOf(db);

    StoreScope scope;
    Penwick root(StartupValues{}, &scope);
    root.resize(1000, 700);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    HomeScreen* pages = root.app()->homeScreen();

    for (int index : {0, 1, 2}) {
      root.app()->sidebarController()->selectIndex(index);
      QTRY_VERIFY(qobject_cast<JournalUnavailable*>(pages->page()));
      auto* page = qobject_cast<JournalUnavailable*>(pages->page());
      QCOMPARE(page->reasonLabel()->text(), QString("The journal file is damaged. Nothing has been changed in it."));
      QCOMPARE(page->retryButton()->accessibleName(), QString("Retry"));
      QTRY_VERIFY(page->retryButton()->isVisible());
      // Nothing of an empty journal: no list, no counts, no Add button.
      for (QWidget* w : root.findChildren<QWidget*>())
        QVERIFY2(!w->isVisible() || w->accessibleName() != "Add note", qPrintable(w->objectName()));
    }
    QCOMPARE(bytesOf(db), before);
    QVERIFY(!fs::exists(db.string() + "-wal"));

    // Retry with the file still damaged: still said, still untouched.
    auto* page = qobject_cast<JournalUnavailable*>(pages->page());
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    QTest::qWait(100);
    QVERIFY(qobject_cast<JournalUnavailable*>(pages->page()));
    QCOMPARE(bytesOf(db), before);

    // The user moves the damaged file away; Retry opens the journal.
    fs::rename(db, db.string() + ".damaged");
    QTest::mouseClick(qobject_cast<JournalUnavailable*>(pages->page())->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(!qobject_cast<JournalUnavailable*>(pages->page()));
    QVERIFY(scope.read().isOpen());
    QCOMPARE(pages->pageIndex(), 2);
  }
};

QTEST_MAIN(JournalUnavailableTest)
#include "journal_unavailable_test.moc"
