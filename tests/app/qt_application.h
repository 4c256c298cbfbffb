// The one QApplication that the window tests of this binary share.
#ifndef OPENDB_TESTS_APP_QT_APPLICATION_H_
#define OPENDB_TESTS_APP_QT_APPLICATION_H_

#include <QApplication>
#include <QString>
#include <QTest>
#include <functional>
#include <ostream>

// gtest prints a QString that fails a check as its text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace app {

inline QApplication& Application() {
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Lets the event loop run until `done` holds or a few seconds have passed;
// returns whether it holds.
inline bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 300 && !done(); ++i) QTest::qWait(10);
  return done();
}

}  // namespace app

#endif  // OPENDB_TESTS_APP_QT_APPLICATION_H_
