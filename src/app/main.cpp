// Starts the viewer: `opendb [--codepage N] [FILE]`.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QMessageBox>
#include <QStringList>
#include <cstdio>

#include "app/form1.h"
#include "app/start_options.h"
#include "schema/open_database.h"

// Reads the command line, creates the main window and runs the event loop. The code page option
// goes into the settings, which reach the window through its opener, so it has to be read before
// Form1 is built. A bad code page ends the program with status 2 before any window is shown.
int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QCoreApplication::setApplicationName("opendb");
  QCoreApplication::setApplicationVersion(OPENDB_VERSION);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Shows the tables and records of an Access database.");
  parser.addHelpOption();
  parser.addVersionOption();
  QCommandLineOption codepage_option(
      "codepage", "Code page of the text in a Jet 3 file.", "N");
  parser.addOption(codepage_option);
  parser.addPositionalArgument("FILE", "Database to open at start.", "[FILE]");
  // Ends the program itself for help, version or an unknown option.
  parser.process(application);

  jet::OpenSettings settings;
  if (parser.isSet(codepage_option)) {
    std::string problem = app::ReadCodePageOption(
        parser.value(codepage_option).toStdString(), &settings.code_page);
    if (!problem.empty()) {
      // Said on both, since the viewer may be started from a menu with no
      // terminal to read.
      std::fprintf(stderr, "opendb: %s\n", problem.c_str());
      QMessageBox::critical(nullptr, "Open DB",
                            QString::fromStdString(problem));
      return 2;
    }
  }

  app::Form1::Seams seams;
  seams.open = schema::EngineOpener(settings);
  app::Form1 form1(std::move(seams));
  form1.show();
  const QStringList files = parser.positionalArguments();
  if (!files.isEmpty()) {
    // Converted to the file system's own bytes, the form Form1 keeps paths in. The opening
    // normally waits for the window's first exposure, which arrives once exec() runs.
    form1.OpenFileWhenShown(QFile::encodeName(files.first()).toStdString());
  }
  return application.exec();
}
