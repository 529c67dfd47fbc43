#pragma once
// Navigation state shared by the sidebar, the window layout, the home shell and
// the notes page.
#include <QObject>

namespace penwick {

class SidebarController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  int selectedIndex() const { return _selectedIndex; }
  bool extended() const { return _extended; }
  void selectIndex(int index) {
    if (index == _selectedIndex) {
      emit reselected(index);
      return;
    }
    _selectedIndex = index;
    emit changed();
  }
  void setExtended(bool extended) {
    if (extended == _extended) return;
    _extended = extended;
    emit changed();
  }

 signals:
  void changed();
  // The page shown was chosen again (the notes page then drops its filter).
  void reselected(int index);

 private:
  int _selectedIndex = 0;
  bool _extended = true;
};

}  // namespace penwick
