// list_sort_bench [ROWS] [RUNS]: sorts the window's record list of ROWS rows
// (default a million) by a number, a text and a date column, each way, with
// a view attached as in the window, and prints the best time of RUNS
// (default 3) beside the goal of under a second.
#include <QApplication>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "app/record_model.h"
#include "jet/value.h"

// Fills one model, shows it in a view, then sorts it by each of the four columns in both
// directions. The data is built once, so all the timed sorts work on the same rows.
int main(int argc, char* argv[]) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  // Must come before the QApplication below, since Qt picks its platform plugin while constructing
  // it. A value already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);

  app::RecordModel model;
  const char* kColumns[] = {"Id", "Amount", "Name", "When"};
  const contents::ColumnKind kKinds[] = {
      contents::ColumnKind::kNumber, contents::ColumnKind::kNumber,
      contents::ColumnKind::kText, contents::ColumnKind::kDate};
  for (size_t c = 0; c < 4; ++c) {
    model.AddColumn(kColumns[c]);
    model.SetColumnKind(c, kKinds[c]);
  }
  // The fixed seed gives the same rows in every run of the program, so times can be compared
  // between runs.
  std::mt19937_64 random(42);
  const char* kWords[] = {"Bandung",  "jakarta",  "Surabaya",  "medan",
                          "Semarang", "Makassar", "palembang", "Denpasar"};
  std::string text;
  for (long r = 0; r < rows; ++r) {
    contents::RowId row = model.AddRow(std::to_string(random() % 1000000));
    text = std::to_string(static_cast<double>(random() % 10000000) / 100);
    // Rows 0, 50, 100 and so on get an empty Amount, so the number sort also has to place blanks.
    model.SetCell(row, 1, r % 50 == 0 ? "" : text);
    text = kWords[random() % 8];
    text += ' ';
    text += std::to_string(random() % 100000);
    model.SetCell(row, 2, text);
    model.SetCell(
        row, 3,
        jet::FormatDate(static_cast<double>(random() % 3000000) / 100.0));
  }
  model.Flush();
  QTreeView view;
  view.setUniformRowHeights(true);
  view.setModel(&model);
  view.resize(400, 300);
  view.show();
  // Lets the view handle its first show here, so that this work is not charged to the first timed
  // sort.
  QApplication::processEvents();

  std::printf("%ld rows, best of %d\n", rows, runs);
  double worst = 0;
  for (int column = 0; column < 4; ++column) {
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      double best = 1e9;
      for (int run = 0; run < runs; ++run) {
        // Column -1 is Qt's convention for no sort column. It is asked for before the clock
        // starts, so a repeated run does not request the order just set.
        model.sort(-1);
        auto start = std::chrono::steady_clock::now();
        model.sort(column, order);
        // Kept inside the timed span so that events the sort leaves pending for the view count
        // too.
        QApplication::processEvents();
        std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
      }
      // Holds the slowest of the eight best times, so one disturbed run does not miss the goal as
      // long as another run of that sort is quick.
      worst = std::max(worst, best);
      std::printf("sort by %-6s %-10s %8.1f ms\n", kColumns[column],
                  order == Qt::AscendingOrder ? "ascending" : "descending",
                  best);
    }
  }
  std::printf("slowest %.1f ms, goal under 1000 ms: %s\n", worst,
              worst < 1000 ? "met" : "MISSED");
  return 0;
}
