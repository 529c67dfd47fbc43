// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One window per journal. The first start takes an flock on a file in the
// journal's own folder, so any later start on the same journal meets it
// whatever its environment; it listens on a local socket in a folder only this
// user can write and writes the socket's path into the lock file. A later
// start reads that path and asks the first to raise its window, then ends.
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <filesystem>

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
  // Stops listening, removes the socket and the lock file.
  ~SingleInstance() override;

  Outcome claim();
  // Raises `window` whenever a later start asks; call after claim() gave First.
  void serve(QWidget* window);

  // The socket's file name for a journal: the same path always gives the same name.
  static QString nameFor(const std::filesystem::path& journal);
  // The lock file beside the journal.
  static std::filesystem::path lockPathFor(const std::filesystem::path& journal);
  // Where the socket of a journal goes: the private runtime folder, else a
  // 0700 folder beside the journal (made when missing). Empty when neither can be had.
  static std::filesystem::path socketPathFor(const std::filesystem::path& journal);
  // The socket this start listens on, once claim() gave First (empty when it could not).
  QString socketPath() const { return _server ? _server->fullServerName() : QString(); }

 signals:
  void raised();

 private:
  // Takes the lock; false when another process holds it. Sets _lockFd.
  bool tryLock();
  void listen();
  bool askToRaise();

  std::filesystem::path _journal;
  int _lockFd = -1;
  QLocalServer* _server = nullptr;
  QPointer<QWidget> _window;
};

}  // namespace penwick
