// SPDX-License-Identifier: GPL-3.0-or-later
#include "single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/paths.h"

namespace fs = std::filesystem;

namespace penwick {

namespace {
constexpr char kRaise[] = "raise\n";
constexpr char kRaised[] = "raised\n";
constexpr int kAnswerMs = 15000;  // the first start answers once its window is up
constexpr int kFindFirstMs = 6000;

bool isOwnSocket(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

// Someone answers on the socket: a live process holds it.
bool isListening(const QString& path) {
  QLocalSocket probe;
  probe.connectToServer(path);
  return probe.waitForConnected(200);
}

QString readSocketPath(int fd) {
  char buffer[4096];
  ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  return n > 0 ? QString::fromLocal8Bit(buffer, n).trimmed() : QString();
}
}  // namespace

SingleInstance::SingleInstance(const fs::path& journal, QObject* parent) : QObject(parent), _journal(journal) {}

SingleInstance::~SingleInstance() {
  if (_server) _server->close();  // removes the socket file it made
  if (_lockFd >= 0) {
    // Removed while still held: a start that opened the old file notices it
    // is gone (see tryLock) and takes a new one.
    ::unlink(lockPathFor(_journal).c_str());
    ::close(_lockFd);
  }
}

QString SingleInstance::nameFor(const fs::path& journal) {
  std::error_code ec;
  fs::path absolute = fs::weakly_canonical(journal, ec);
  if (ec) absolute = fs::absolute(journal);
  const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(absolute.string()),
                                                   QCryptographicHash::Sha256);
  return "penwick-" + QString::fromLatin1(hash.toHex().left(24)) + ".socket";
}

fs::path SingleInstance::lockPathFor(const fs::path& journal) {
  return journal.parent_path() / (journal.filename().string() + "-window-lock");
}

fs::path SingleInstance::socketPathFor(const fs::path& journal) {
  const std::string name = nameFor(journal).toStdString();
  if (auto runtime = privateRuntimeDir()) return *runtime / name;
  const fs::path folder = journal.parent_path() / "run";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {};
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return {};
  return folder / name;
}

bool SingleInstance::tryLock() {
  const fs::path path = lockPathFor(_journal);
  for (int attempt = 0; attempt < 10; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);  // a read-only folder
    if (fd < 0) {
      // No lock can be had here (the folder cannot be written): the store
      // will say what is wrong with the journal; go on alone.
      std::fprintf(stderr, "cannot lock %s: %s\n", path.c_str(), std::strerror(errno));
      return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return false;
    }
    // The holder before may have removed the file between our open and lock.
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      _lockFd = fd;
      return true;
    }
    ::close(fd);
  }
  return false;
}

SingleInstance::Outcome SingleInstance::claim() {
  QElapsedTimer clock;
  clock.start();
  while (true) {
    if (tryLock()) {
      listen();
      return Outcome::First;
    }
    if (askToRaise()) return Outcome::HandedOver;
    // The first start may still be setting up its socket, or just ending.
    if (clock.elapsed() > kFindFirstMs) return Outcome::AlreadyRunning;
    QThread::msleep(100);
  }
}

void SingleInstance::listen() {
  if (_lockFd < 0) return;
  const fs::path socket = socketPathFor(_journal);
  if (socket.empty()) {
    std::fprintf(stderr, "no private folder for the window's socket; a second start cannot raise this window\n");
    return;
  }
  const QString name = QString::fromStdString(socket.string());
  if (fs::exists(fs::symlink_status(socket))) {
    // Ours alone and dead: left by a process that ended without cleaning up.
    // A socket some live process answers on is never taken away.
    if (!isOwnSocket(socket) || isListening(name)) {
      std::fprintf(stderr, "%s is in use by another process; a second start cannot raise this window\n",
                   socket.c_str());
      return;
    }
    ::unlink(socket.c_str());
  }
  _server = new QLocalServer(this);
  _server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!_server->listen(name)) {
    std::fprintf(stderr, "cannot listen for later starts: %s\n", qPrintable(_server->errorString()));
    delete _server;
    _server = nullptr;
    return;
  }
  // Later starts find the socket here, whatever their own environment says.
  const QByteArray path = _server->fullServerName().toLocal8Bit() + "\n";
  if (::ftruncate(_lockFd, 0) != 0 || ::pwrite(_lockFd, path.constData(), path.size(), 0) != path.size())
    std::fprintf(stderr, "cannot write %s: %s\n", lockPathFor(_journal).c_str(), std::strerror(errno));
}

bool SingleInstance::askToRaise() {
  int fd = ::open(lockPathFor(_journal).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const QString path = readSocketPath(fd);
  ::close(fd);
  if (path.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(200)) return false;
  socket.write(kRaise);
  socket.flush();
  while (socket.bytesAvailable() < qint64(sizeof kRaised - 1) && socket.waitForReadyRead(kAnswerMs)) {
  }
  return socket.readAll() == kRaised;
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
