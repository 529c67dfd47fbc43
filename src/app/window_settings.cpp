// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_settings.h"

#include <QSettings>

#include <iterator>

#include "app.h"
#include "base/paths.h"
#include "components/shell/sidebar.h"
#include "penwick.h"

namespace penwick {

namespace {
// Named by path: QSettings would keep the configuration folder it saw first.
// Empty when no configuration folder can be named: nothing is remembered then.
QString settingsFile() {
  try {
    return QString::fromStdString((configHome() / "penwick" / "penwick.ini").string());
  } catch (const std::exception&) {
    return {};
  }
}
}  // namespace

QString windowSettingsPath() { return settingsFile(); }

void restoreWindowSettings(Penwick& root) {
  if (settingsFile().isEmpty()) return;
  QSettings s(settingsFile(), QSettings::IniFormat);
  // A file that cannot be read as settings is left for the next save to replace.
  if (s.status() != QSettings::NoError) return;
  // restoreGeometry refuses anything it did not write, and keeps the window on a screen.
  root.restoreGeometry(s.value("window/geometry").toByteArray());
  restorePageSettings(root);
}

void restorePageSettings(Penwick& root) {
  if (!root.app()) return;
  QSettings s(settingsFile(), QSettings::IniFormat);
  if (s.status() != QSettings::NoError) return;
  SidebarController* controller = root.app()->sidebarController();
  QVariant extended = s.value("sidebar/extended");
  if (extended.isValid()) {
    QString text = extended.toString();
    if (text == "true" || text == "false") controller->setExtended(text == "true");
  }
  bool ok = false;
  int page = s.value("window/page").toInt(&ok);
  if (ok && page >= 0 && page < static_cast<int>(std::size(kSidebarEntries))) controller->selectIndex(page);
}

void saveWindowSettings(const Penwick& root) {
  if (settingsFile().isEmpty()) return;
  QSettings s(settingsFile(), QSettings::IniFormat);
  s.setValue("window/geometry", root.saveGeometry());
  if (root.app()) {
    s.setValue("window/page", root.app()->sidebarController()->selectedIndex());
    s.setValue("sidebar/extended", root.app()->sidebarController()->extended());
  }
  s.sync();
}

int savedAutoLockMinutes() {
  QSettings s(settingsFile(), QSettings::IniFormat);
  bool ok = false;
  const int minutes = s.value("privacy/autoLockMinutes").toInt(&ok);
  return ok && minutes > 0 && minutes <= 24 * 60 ? minutes : 0;
}

void saveAutoLockMinutes(int minutes) {
  QSettings s(settingsFile(), QSettings::IniFormat);
  s.setValue("privacy/autoLockMinutes", minutes);
  s.sync();
}

bool savedClassifyAsIWrite() {
  return QSettings(settingsFile(), QSettings::IniFormat).value("mood/classifyAsIWrite", false).toBool();
}

void saveClassifyAsIWrite(bool on) {
  QSettings s(settingsFile(), QSettings::IniFormat);
  s.setValue("mood/classifyAsIWrite", on);
  s.sync();
}

}  // namespace penwick
