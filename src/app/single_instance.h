// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One window per journal. The first start holds a lock named after the
// journal's path and listens on a local socket of the same name; a later start
// asks it to raise its window and ends.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <memory>

class QWidget;

namespace penwick {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Outcome {
    First,         // this start owns the journal: go on
    HandedOver,    // the running window was raised: end with success
    AlreadyRunning // another start owns it but did not answer
  };

  explicit SingleInstance(const std::filesystem::path& journal, QObject* parent = nullptr);
  ~SingleInstance() override;

  Outcome claim();
  // Raises `window` whenever a later start asks; call after claim() gave First.
  void serve(QWidget* window);

  // The socket name for a journal: the same path always gives the same name.
  static QString nameFor(const std::filesystem::path& journal);

 signals:
  void raised();

 private:
  bool askToRaise();

  QString _name;
  std::unique_ptr<QLockFile> _lock;
  QLocalServer* _server = nullptr;
  QPointer<QWidget> _window;
};

}  // namespace penwick
