#pragma once
// The first page: seven tiles counting all notes and the notes of each emotion.
#include <QFrame>
#include <QScrollArea>
#include <QString>

#include <vector>

namespace penwick {

class NotesProvider;

struct StatData {
  StatData(QString label, int count) : label(std::move(label)), count(count) {}
  int columnSpan = 1;
  int rowSpan = 1;
  QString label;
  int count;
};

// "Notes" and the six emotions, in that order, counted from the store's lists.
std::vector<StatData> makeStats(const NotesProvider& store);

// One line of text at the largest size up to `pixelSize` that fits its width,
// but never below `minimumPixelSize`; what still does not fit is elided.
class FittedText : public QWidget {
  Q_OBJECT
 public:
  FittedText(QString text, int pixelSize, int minimumPixelSize, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return _text; }
  // The size the text is drawn at in the current width.
  int fittedPixelSize() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QFont fontAt(int pixelSize) const;
  QString _text;
  int _pixelSize;
  int _minimumPixelSize;
};

class DashboardTile : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kMargin = 15;
  DashboardTile(int count, const QString& label, QWidget* parent = nullptr);
  void setCount(int count);
  int count() const { return _count; }
  QString label() const;
  FittedText* countText() const { return _countText; }
  FittedText* labelText() const { return _labelText; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int _count;
  FittedText* _countText;
  FittedText* _labelText;
};

class DashboardScreen : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kColumns = 3;
  static constexpr int kGap = 3;

  explicit DashboardScreen(std::vector<StatData> stats, QWidget* parent = nullptr);
  // Shows new statistics; tiles are kept when only the counts change.
  void setStats(std::vector<StatData> stats);
  const std::vector<StatData>& stats() const { return _stats; }
  const std::vector<DashboardTile*>& tiles() const { return _tiles; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutTiles();

  std::vector<StatData> _stats;
  std::vector<DashboardTile*> _tiles;
  QWidget* _grid;
};

}  // namespace penwick
