// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A row of tags that wraps to the width it has: the open note's tags under
// its text, and the journal's tags with their counts among the filters. A
// tag pressed (click, Enter or Space) shows the entries that carry it.
#include <QAbstractButton>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace penwick {

class TagChip : public QAbstractButton {
  Q_OBJECT
 public:
  // count < 0: no count shown.
  TagChip(const std::string& tag, int count, QWidget* parent = nullptr);
  const std::string& tag() const { return _tag; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::string _tag;
  QString _label;
};

class TagChips : public QWidget {
  Q_OBJECT
 public:
  struct Tag {
    std::string tag;
    int count = -1;
    bool operator==(const Tag&) const = default;
  };

  explicit TagChips(QWidget* parent = nullptr);
  // Chips are made again only when the tags change.
  void setTags(std::vector<Tag> tags);
  // Marks the tag the list is narrowed to.
  void setChosen(std::optional<std::string> tag);
  const std::vector<TagChip*>& chips() const { return _chips; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void tagChosen(const std::string& tag);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  // Places the chips in rows `width` wide and returns the height they take.
  int place(int width, bool move) const;
  std::vector<Tag> _tags;
  std::vector<TagChip*> _chips;
  std::optional<std::string> _chosen;
};

}  // namespace penwick
