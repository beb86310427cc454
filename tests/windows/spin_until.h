#pragma once

// Waiting for the X server and the window manager in tests of real windows.

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace zorlan::test {

// Runs the event loop until `done` holds or five seconds pass; answers `done()`.
template <class Done> bool spin_until(Done done) {
  const QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

// Runs the event loop for `ms` milliseconds; answers false as soon as `holds` does not.
template <class Holds> bool holds_for(int ms, Holds holds) {
  const QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    if (!holds()) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return holds();
}

} // namespace zorlan::test
