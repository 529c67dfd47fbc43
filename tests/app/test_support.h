#pragma once
// Small helpers shared by the widget tests.
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace penwick::testing {

// Points the store at an empty data folder, and the window's settings at an
// empty configuration folder, for as long as it lives.
class TempDataHome {
 public:
  TempDataHome() {
    qputenv("XDG_DATA_HOME", _dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (_dir.path() + "/config").toLocal8Bit());
  }
  QString path() const { return _dir.path(); }

 private:
  QTemporaryDir _dir;
};

// Collects what is written to standard output between construction and text().
class StdoutCapture {
 public:
  StdoutCapture() {
    std::fflush(stdout);
    _file = std::tmpfile();
    _saved = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(_file), STDOUT_FILENO);
  }
  ~StdoutCapture() {
    restore();
    std::fclose(_file);
  }
  std::string text() {
    restore();
    std::string out;
    std::rewind(_file);
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, _file)) > 0) out.append(buf, n);
    return out;
  }

 private:
  void restore() {
    if (_saved < 0) return;
    std::fflush(stdout);
    ::dup2(_saved, STDOUT_FILENO);
    ::close(_saved);
    _saved = -1;
  }
  std::FILE* _file;
  int _saved = -1;
};

}  // namespace penwick::testing
