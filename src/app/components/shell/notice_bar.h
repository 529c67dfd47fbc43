// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Notices across the top of the page area that stay until they are dealt
// with ("Not added yet: the journal is locked… — retrying", text put back
// after the last session): one line each, with a button.
#include <QString>
#include <QWidget>

#include <functional>
#include <map>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace penwick {

class NoticeBar : public QWidget {
  Q_OBJECT
 public:
  explicit NoticeBar(QWidget* parent = nullptr);
  // Shows the notice `key`, or replaces its text. The button (accessible
  // name `button`) removes the notice, then calls `onButton`.
  void showNotice(const QString& key, const QString& text, const QString& button,
                  std::function<void()> onButton = {});
  void removeNotice(const QString& key);
  // The text of the notice `key`, or empty.
  QString noticeText(const QString& key) const;
  QAbstractButton* button(const QString& key) const;

 private:
  struct Row {
    QWidget* widget = nullptr;
    QLabel* label = nullptr;
    QAbstractButton* button = nullptr;
    std::function<void()> onButton;
  };
  QVBoxLayout* _column;
  std::map<QString, Row> _rows;
};

}  // namespace penwick
