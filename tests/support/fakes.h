// Fakes of the window's dialogs and of the engine's open, for driving the
// handlers without widgets.
#ifndef OPENDB_TESTS_SUPPORT_FAKES_H_
#define OPENDB_TESTS_SUPPORT_FAKES_H_

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jet/dao.h"
#include "jet/error.h"
#include "schema/open_database.h"
#include "schema/views.h"

namespace testing_fakes {

// A file dialog whose user picks the queued paths in turn; an empty entry
// is a Cancel.
class FakeFileDialog : public schema::FileDialog {
 public:
  std::deque<std::string> choices;
  int shown = 0;

  void ShowOpen() override {
    ++shown;
    if (choices.empty()) return;
    std::string choice = std::move(choices.front());
    choices.pop_front();
    if (!choice.empty()) file_name_ = choice;
  }
  std::string FileName() const override { return file_name_; }
  void SetFileName(const std::string& path) override { file_name_ = path; }

 private:
  std::string file_name_;
};

struct PromptCall {
  std::string message, title, default_text;
};

// A prompt whose user types the queued answers in turn ("" is Cancel).
class FakePrompt : public schema::Prompt {
 public:
  std::deque<std::string> answers;
  std::vector<PromptCall> calls;

  std::string Ask(const std::string& message, const std::string& title,
                  const std::string& default_text) override {
    calls.push_back({message, title, default_text});
    if (answers.empty()) return {};
    std::string answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
};

class FakeAlert : public schema::Alert {
 public:
  std::vector<std::string> shown;
  void Show(const std::string& text) override { shown.push_back(text); }
};

struct OpenCall {
  std::string name, connect;
  schema::OpenMode mode = schema::OpenMode::kNormal;
};

// Stands in for the engine's open: records each call and answers with the
// next scripted result; once the script runs out it asks `fallback`.
class FakeOpener {
 public:
  using Result = jet::Result<std::shared_ptr<jet::Database>>;
  std::vector<OpenCall> calls;
  std::deque<std::function<Result(const OpenCall&)>> script;

  schema::Opener AsOpener() {
    return [this](const std::string& name, const std::string& connect,
                  schema::OpenMode mode) {
      calls.push_back({name, connect, mode});
      if (script.empty()) return Result(jet::Error::FileNotFound(name));
      auto next = std::move(script.front());
      script.pop_front();
      return next(calls.back());
    };
  }
  void Fail(int number, std::string description) {
    script.push_back([number, description](const OpenCall&) {
      return Result(jet::Error(number, description));
    });
  }
  // Opens the real file `path` with the engine, whatever name was asked.
  void OpenReal(std::string path) {
    script.push_back(
        [path](const OpenCall&) { return jet::DBEngine::OpenDatabase(path); });
  }
};

// The controls of one handler run, all fakes but the tree.
struct FakeControls {
  FakeFileDialog cd;
  FakePrompt prompt;
  FakeAlert alert;
  schema::Controls For(schema::TreeView& tv) {
    return schema::Controls{tv, cd, prompt, alert};
  }
};

}  // namespace testing_fakes

#endif  // OPENDB_TESTS_SUPPORT_FAKES_H_
