// Fakes of the save dialog and the yes/no question behind "Save table as
// CSV…".
#ifndef OPENDB_TESTS_SUPPORT_SAVE_FAKES_H_
#define OPENDB_TESTS_SUPPORT_SAVE_FAKES_H_

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "contents/save_table.h"

namespace testing_fakes {

// A save dialog whose user picks the queued paths in turn ("" is Cancel).
class FakeSaveDialog : public contents::SaveDialog {
 public:
  std::deque<std::string> choices;
  std::vector<std::string> suggested;
  std::string AskSavePath(const std::string& name) override {
    suggested.push_back(name);
    if (choices.empty()) return {};
    std::string choice = std::move(choices.front());
    choices.pop_front();
    return choice;
  }
};

// A question whose user gives the queued answers in turn (no answer: no).
class FakeConfirm : public contents::Confirm {
 public:
  std::deque<bool> answers;
  std::vector<std::string> asked;
  bool Ask(const std::string& question) override {
    asked.push_back(question);
    if (answers.empty()) return false;
    bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace testing_fakes

#endif  // OPENDB_TESTS_SUPPORT_SAVE_FAKES_H_
