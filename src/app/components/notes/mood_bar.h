// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The note pane's mood line under its header: the emotion (icon, name,
// confidence) and the sentiment, or "Not classified yet" / "Classifying…",
// with the two controls that correct them; dimmed, with "Classify again", once
// the text has changed since it was classified. Wide panes hold it in one row,
// narrow ones stack its parts.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "models/mood.h"
#include "models/note.h"

class QAbstractButton;
class QBoxLayout;
class QComboBox;
class QLabel;

namespace penwick {

struct MoodBarInputs {
  std::optional<Note> note;  // the stored note, or none
  bool classifying = false;
  // What the store keeps beside the classification, and the text as the
  // editor holds it now: together they tell whether the mood is stale.
  std::optional<MoodFacts> facts;
  std::string currentText;
  // "Classify again": the same as the pane's classify button.
  std::function<void()> onClassifyAgain;
  // The user's labels for the note; none clears that correction.
  std::function<void(const std::optional<std::string>& emotion, const std::optional<std::string>& sentiment)>
      onCorrect;
};

class MoodBar : public QWidget {
  Q_OBJECT
 public:
  explicit MoodBar(MoodBarInputs inputs, QWidget* parent = nullptr);
  void setInputs(MoodBarInputs inputs);
  // The editor's text changed; the mood may now be stale.
  void setCurrentText(const std::string& text);

  QLabel* emotionLabel() const { return _emotion; }
  QLabel* sentimentLabel() const { return _sentiment; }
  QComboBox* correctEmotion() const { return _correctEmotion; }
  QComboBox* correctSentiment() const { return _correctSentiment; }
  bool isTwoRows() const { return _twoRows; }
  // "Classified before your last edit" with "Classify again"; hidden while
  // the mood fits the text.
  bool isStale() const { return _stale; }
  QLabel* staleLabel() const { return _staleLabel; }
  QAbstractButton* classifyAgainButton() const { return _classifyAgain; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void correct();
  void arrange();
  void showStale();

  MoodBarInputs _inputs;
  QLabel* _icon;
  QLabel* _emotion;
  QLabel* _sentiment;
  QComboBox* _correctEmotion;
  QComboBox* _correctSentiment;
  QLabel* _staleLabel;
  QAbstractButton* _classifyAgain;
  QWidget* _staleRow;
  QWidget* _summary;
  QWidget* _controls;
  QBoxLayout* _layout;
  bool _twoRows = false;
  bool _stale = false;
};

}  // namespace penwick
