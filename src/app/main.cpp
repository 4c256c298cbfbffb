// Starts the viewer: `opendb [--codepage N] [FILE]`.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QStringList>
#include <cstdio>

#include "app/form1.h"
#include "schema/open_database.h"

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
  parser.process(application);

  jet::OpenSettings settings;
  if (parser.isSet(codepage_option)) {
    bool ok = false;
    settings.code_page = parser.value(codepage_option).toInt(&ok);
    if (!ok || settings.code_page <= 0) {
      std::fprintf(stderr, "opendb: --codepage takes a positive number\n");
      return 2;
    }
  }

  app::Form1::Seams seams;
  seams.open = schema::EngineOpener(settings);
  app::Form1 form1(std::move(seams));
  form1.show();
  const QStringList files = parser.positionalArguments();
  if (!files.isEmpty())
    form1.OpenFile(QFile::encodeName(files.first()).toStdString());
  return application.exec();
}
