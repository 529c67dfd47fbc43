// SPDX-License-Identifier: GPL-3.0-or-later
#include "single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

#include <cstdio>

namespace penwick {

namespace {
constexpr char kRaise[] = "raise\n";
constexpr char kRaised[] = "raised\n";
constexpr int kAnswerMs = 15000;  // the first start answers once its window is up
}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& journal, QObject* parent)
    : QObject(parent), _name(nameFor(journal)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::nameFor(const std::filesystem::path& journal) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::weakly_canonical(journal, ec);
  if (ec) absolute = std::filesystem::absolute(journal);
  const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(absolute.string()),
                                                   QCryptographicHash::Sha256);
  return "penwick-" + QString::fromLatin1(hash.toHex().left(24));
}

SingleInstance::Outcome SingleInstance::claim() {
  // The lock decides who is first, also when two starts race; a lock left by a
  // process that died is taken over.
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.isEmpty() || !QDir(runtime).exists()) runtime = QDir::tempPath();
  _lock = std::make_unique<QLockFile>(QDir(runtime).filePath(_name + ".lock"));
  _lock->setStaleLockTime(0);
  if (_lock->tryLock(0)) {
    QLocalServer::removeServer(_name);  // a socket file left by a process that died
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(_name))
      std::fprintf(stderr, "cannot listen for later starts: %s\n", qPrintable(_server->errorString()));
    return Outcome::First;
  }
  return askToRaise() ? Outcome::HandedOver : Outcome::AlreadyRunning;
}

bool SingleInstance::askToRaise() {
  // The first start may still be setting up its socket: try for a moment.
  for (int attempt = 0; attempt < 20; ++attempt) {
    QLocalSocket socket;
    socket.connectToServer(_name);
    if (socket.waitForConnected(200)) {
      socket.write(kRaise);
      socket.flush();
      while (socket.bytesAvailable() < qint64(sizeof kRaised - 1) && socket.waitForReadyRead(kAnswerMs)) {
      }
      return socket.readAll() == kRaised;
    }
    QThread::msleep(100);
  }
  return false;
}

void SingleInstance::serve(QWidget* window) {
  _window = window;
  if (!_server) return;
  connect(_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) return;
        if (socket->readLine() != kRaise) {
          socket->disconnectFromServer();
          return;
        }
        if (_window) {
          _window->show();
          _window->setWindowState(_window->windowState() & ~Qt::WindowMinimized);
          _window->raise();
          _window->activateWindow();
        }
        std::fprintf(stderr, "window raised for a second start\n");
        emit raised();
        socket->write(kRaised);
        socket->flush();
        socket->disconnectFromServer();
      });
    }
  });
}

}  // namespace penwick
