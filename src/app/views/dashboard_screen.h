// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The first page: seven tiles counting all notes and the notes of each emotion.
#include <QFrame>
#include <QScrollArea>
#include <QString>

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/note.h"
#include "provider/note_rows.h"

class QCheckBox;
class QComboBox;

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
  // Clicking the tile, or Enter or Space while it has the focus, calls this.
  void setOnOpen(std::function<void()> open);
  int count() const { return _count; }
  QString label() const;
  FittedText* countText() const { return _countText; }
  FittedText* labelText() const { return _labelText; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void()> _open;
  int _count;
  FittedText* _countText;
  FittedText* _labelText;
};

class BatchClassifier;
class ClassifyAllBar;
class MoodChart;

class OnThisDay;
class WelcomePanel;
class WritingStatsRow;
struct WritingStats;

// What the dashboard reads: the tiles' counts, the journal's notes for the mood
// chart, those "Classify all" would send, and the run that classifies them;
// the writer's numbers and the entries of this day in earlier years; and where
// its buttons lead.
struct DashboardJournal {
  std::function<std::vector<StatData>()> stats;
  std::function<NoteRows()> notes;
  std::function<NoteRows()> unclassified;
  BatchClassifier* batch = nullptr;
  std::function<WritingStats()> writing;
  std::function<std::vector<Note>()> onThisDay;
  std::function<void(const std::string& uuid)> openNote;
  // An empty journal's two ways to begin.
  std::function<void()> writeFirst;
  std::function<void()> importJournal;
  // "Classify as I write", when it can run: whether it is on, and turning it on or off.
  std::function<bool()> classifyAsIWrite;
  std::function<void(bool)> setClassifyAsIWrite;
};

class DashboardScreen : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kColumns = 3;
  static constexpr int kGap = 3;
  // From this page width on, the chart stands beside the tiles.
  static constexpr int kChartBesideFrom = 760;

  explicit DashboardScreen(std::vector<StatData> stats, QWidget* parent = nullptr);
  ~DashboardScreen() override;
  // Shows new statistics; tiles are kept when only the counts change.
  void setStats(std::vector<StatData> stats);
  // While the store still reads its notes the page stays empty: counts of
  // nothing read yet would say the journal is empty.
  void setLoading(bool loading);
  const std::vector<StatData>& stats() const { return _stats; }
  const std::vector<DashboardTile*>& tiles() const { return _tiles; }

  // A tile was opened: the notes of that emotion (none: all notes).
  void setOnOpenNotes(std::function<void(const std::optional<std::string>& emotion)> open);
  // Chart and "Classify all" follow the journal; without one they stay hidden.
  void setJournal(DashboardJournal journal);
  // The journal changed: counts, chart and the run's progress are worked out
  // again, at once after a quiet spell and then at most a few times a second,
  // so a long run of stored answers never keeps the window repainting.
  void journalChanged();
  static constexpr int kUpdateEveryMs = 250;
  ClassifyAllBar* classifyAll() const { return _classifyAll; }
  MoodChart* chart() const { return _chart; }
  QComboBox* rangeChoice() const { return _range; }
  QCheckBox* classifyAsIWrite() const { return _asIWrite; }
  QWidget* moodPanel() const { return _moodPanel; }
  WritingStatsRow* writingStats() const { return _writing; }
  OnThisDay* onThisDay() const { return _onThisDay; }
  // Shown in place of everything else while the journal is empty.
  WelcomePanel* welcome() const { return _welcome; }
  bool isEmptyJournal() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutTiles();

  std::vector<StatData> _stats;
  // True when the journal went from empty to not, or back.
  bool replaceStats(std::vector<StatData> stats);
  void updateJournal();
  void updateBatch();
  void batchChanged();

  std::vector<DashboardTile*> _tiles;
  QWidget* _grid;
  DashboardJournal _journal;
  std::function<void(const std::optional<std::string>&)> _openNotes;
  int _batchListener = 0;
  int _unclassified = 0;
  ClassifyAllBar* _classifyAll;
  WritingStatsRow* _writing;
  OnThisDay* _onThisDay;
  WelcomePanel* _welcome = nullptr;
  bool _loading = false;
  QWidget* _moodPanel;
  QComboBox* _range;
  QCheckBox* _asIWrite;
  MoodChart* _chart;
  QTimer* _journalTimer;
  QElapsedTimer _sinceJournal;
};

}  // namespace penwick
