// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Entry date": the open note's date and time in the note pane's header, in
// the user's language, changed with the keyboard (Up and Down on the part
// under the cursor, Alt+Down for a calendar) or the mouse.
#include <QDateTimeEdit>
#include <QTimer>

#include "base/date_time.h"

namespace penwick {

class EntryDateEdit : public QDateTimeEdit {
  Q_OBJECT
 public:
  // How long the date rests before a change is kept, so stepping through
  // several days moves the note once.
  static constexpr int kSettleMs = 800;

  explicit EntryDateEdit(QWidget* parent = nullptr);
  // Shows `t` without reporting it.
  void setCreatedAt(DateTime t);
  DateTime createdAt() const { return _shown; }

 signals:
  // The user chose another date and time (to the minute).
  void createdAtEdited(DateTime t);

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void settle();
  DateTime _shown{};
  bool _updating = false;
  QTimer _settle;
};

}  // namespace penwick
