// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an empty journal's dashboard shows: what Penwick is, in two lines, and
// the two ways to begin.
#include <functional>

#include "components/dashboard/dashboard_card.h"

class QPushButton;

namespace penwick {

class WelcomePanel : public DashboardCard {
  Q_OBJECT
 public:
  static constexpr int kWidest = 560;
  WelcomePanel(std::function<void()> writeFirst, std::function<void()> importJournal, QWidget* parent = nullptr);
  QPushButton* writeButton() const { return _write; }
  QPushButton* importButton() const { return _import; }

 private:
  QPushButton* _write;
  QPushButton* _import;
};

}  // namespace penwick
