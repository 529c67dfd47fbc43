// SPDX-License-Identifier: GPL-3.0-or-later
#include "secret_input.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/paths.h"
#include "provider/journal_passphrase.h"

namespace penwick::cli {

namespace {

constexpr std::size_t kLongest = 1024;

// Reads up to a line end; the line end is not kept.
crypto::SecretBytes readLine(int fd, const char* what) {
  // Made at full size and cut down at the end, so the secret is never moved to a larger buffer
  // while it is read.
  crypto::SecretBytes line(kLongest);
  std::size_t n = 0;
  for (;;) {
    char c = 0;
    // One byte at a time, so nothing past the line end is consumed: the next call on the same
    // descriptor gets the next line, as a change of passphrase needs.
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error(std::string("cannot read the ") + what + ": " + std::strerror(errno));
    // End of input closes a line that has no newline, but with no bytes at all it is an error. A
    // bare newline, by contrast, returns an empty secret.
    if (got == 0) {
      if (n == 0) throw std::runtime_error(std::string("no ") + what + " was given");
      break;
    }
    if (c == '\n') break;
    // Tested after the newline, so 1024 bytes and a newline pass while a 1025th byte throws before
    // it could be written past the buffer.
    if (n == kLongest) throw std::runtime_error(std::string("the ") + what + " is too long");
    line.data()[n++] = static_cast<std::uint8_t>(c);
  }
  if (n > 0 && line.data()[n - 1] == '\r') --n;
  line.truncate(n);
  return line;
}

// The terminal's settings while echo is off, put back on Ctrl+C too.
int ttyFd = -1;
termios ttySaved{};
// Raises the signal again under the default action, so the process still ends as interrupted, but
// with echo back on.
void restoreTerminal(int) {
  if (ttyFd >= 0) ::tcsetattr(ttyFd, TCSAFLUSH, &ttySaved);
  std::signal(SIGINT, SIG_DFL);
  std::raise(SIGINT);
}

crypto::SecretBytes readFromTerminal(const char* prompt, const char* what) {
  // The controlling terminal rather than standard input, so the prompt works when stdin is
  // redirected.
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty < 0)
    throw std::runtime_error(std::string("no terminal to type the ") + what + " on: give it with " +
                             (std::strcmp(what, "passphrase") == 0 ? "--passphrase-fd N" : "--recovery-code-fd N"));
  termios quiet{};
  ::tcgetattr(tty, &ttySaved);
  quiet = ttySaved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Set, like ttySaved, before the handler is installed, because the handler reads both.
  ttyFd = tty;
  auto previous = std::signal(SIGINT, restoreTerminal);
  (void)!::write(tty, prompt, std::strlen(prompt));
  ::tcsetattr(tty, TCSAFLUSH, &quiet);
  try {
    crypto::SecretBytes line = readLine(tty, what);
    ::tcsetattr(tty, TCSAFLUSH, &ttySaved);
    (void)!::write(tty, "\n", 1);
    std::signal(SIGINT, previous);
    // Cleared before the close, so restoreTerminal cannot act on a closed descriptor number.
    ttyFd = -1;
    ::close(tty);
    return line;
  } catch (...) {
    ::tcsetattr(tty, TCSAFLUSH, &ttySaved);
    std::signal(SIGINT, previous);
    ttyFd = -1;
    ::close(tty);
    throw;
  }
}

}  // namespace

SecretInput SecretInput::take(Args& args, const char* option) {
  SecretInput input;
  if (std::strcmp(option, "--recovery-code-fd") == 0) input._what = "recovery code";
  for (auto it = args.begin(); it != args.end(); ++it) {
    if (*it != option) continue;
    std::size_t used = 0;
    int fd = -1;
    try {
      fd = it + 1 == args.end() ? -1 : std::stoi(*(it + 1), &used);
    } catch (const std::exception&) {
    }
    // The order matters: a missing value leaves fd at -1, which stops the test before it + 1 is
    // dereferenced. Comparing used with the length rejects "3x", where stoi reads one character of
    // two.
    if (fd < 0 || used != (it + 1)->size() || ::fcntl(fd, F_GETFD) < 0)
      throw std::runtime_error(std::string(option) + " needs an open file descriptor number");
    input._fd = fd;
    args.erase(it, it + 2);
    break;
  }
  return input;
}

crypto::SecretBytes SecretInput::read(const char* prompt) const {
  return _fd ? readLine(*_fd, _what) : readFromTerminal(prompt, _what);
}

// Takes the option out of args even when the journal is not locked, so callers count their
// arguments afterwards. Only the Locked state leads to a prompt.
void unlockUsersJournal(Args& args) {
  const SecretInput input = SecretInput::take(args);
  const auto journal = dataDir() / "default.sqlite";
  if (journalLock(journal) != JournalLock::Locked) return;
  unlockJournal(journal, input.read("Passphrase: "));
}

crypto::SecretBytes readNewPassphrase(const SecretInput& input, const char* prompt) {
  crypto::SecretBytes passphrase = input.read(prompt);
  if (auto weak = weakPassphrase(passphrase)) throw std::runtime_error(*weak);
  // A repeat guards against typing blind; a descriptor supplies the new passphrase once.
  if (!input.fromDescriptor() && !passphrase.equals(input.read("Repeat it: ")))
    throw std::runtime_error("the two passphrases differ");
  return passphrase;
}

}  // namespace penwick::cli
