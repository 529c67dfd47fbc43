// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The note pane's mood line under its header: the emotion (icon, name,
// confidence) and the sentiment, or "Not classified yet" / "Classifying…",
// with the two controls that correct them. Wide panes hold it in one row,
// narrow ones put the controls on a second row.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "models/note.h"

class QBoxLayout;
class QComboBox;
class QLabel;

namespace penwick {

struct MoodBarInputs {
  std::optional<Note> note;  // the stored note, or none
  bool classifying = false;
  // The user's labels for the note; none clears that correction.
  std::function<void(const std::optional<std::string>& emotion, const std::optional<std::string>& sentiment)>
      onCorrect;
};

class MoodBar : public QWidget {
  Q_OBJECT
 public:
  explicit MoodBar(MoodBarInputs inputs, QWidget* parent = nullptr);
  void setInputs(MoodBarInputs inputs);

  QLabel* emotionLabel() const { return _emotion; }
  QLabel* sentimentLabel() const { return _sentiment; }
  QComboBox* correctEmotion() const { return _correctEmotion; }
  QComboBox* correctSentiment() const { return _correctSentiment; }
  bool isTwoRows() const { return _twoRows; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void correct();
  void arrange();

  MoodBarInputs _inputs;
  QLabel* _icon;
  QLabel* _emotion;
  QLabel* _sentiment;
  QComboBox* _correctEmotion;
  QComboBox* _correctSentiment;
  QWidget* _summary;
  QWidget* _controls;
  QBoxLayout* _layout;
  bool _twoRows = false;
};

}  // namespace penwick
