// The pointer shapes of long work and of the dialogs that may come during
// it.
#ifndef OPENDB_APP_WAIT_CURSOR_H_
#define OPENDB_APP_WAIT_CURSOR_H_

#include <QGuiApplication>

namespace app {

// The wait cursor over the whole application while it lives.
class WaitCursor {
 public:
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The ordinary arrow while it lives, for a dialog shown during long work.
class ArrowCursor {
 public:
  ArrowCursor() { QGuiApplication::setOverrideCursor(Qt::ArrowCursor); }
  ~ArrowCursor() { QGuiApplication::restoreOverrideCursor(); }
  ArrowCursor(const ArrowCursor&) = delete;
  ArrowCursor& operator=(const ArrowCursor&) = delete;
};

}  // namespace app

#endif  // OPENDB_APP_WAIT_CURSOR_H_
