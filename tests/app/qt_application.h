// The one QApplication that the window tests of this binary share.
#ifndef OPENDB_TESTS_APP_QT_APPLICATION_H_
#define OPENDB_TESTS_APP_QT_APPLICATION_H_

#include <QApplication>

namespace app {

inline QApplication& Application() {
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace app

#endif  // OPENDB_TESTS_APP_QT_APPLICATION_H_
