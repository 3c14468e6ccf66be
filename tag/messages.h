#pragma once

#include <functional>
#include <string>

// The core shows messages only through this seam; the UI installs its message box.
namespace tag {

enum class MessageIcon { Warning, Error };

// text and title are UTF-8.
using MessageFunction =
    std::function<void(const std::string& text, const std::string& title, MessageIcon icon)>;

// Until a function is installed (or after installing an empty one), messages go to
// standard error.
void SetMessageFunction(MessageFunction function);
void ShowMessage(const std::string& text, const std::string& title, MessageIcon icon);

// A question answered with Ja (true) or Nein (false), Nein being the default answer.
using QuestionFunction = std::function<bool(const std::string& text, const std::string& title)>;

// Until a function is installed (or after installing an empty one), every question is
// answered Nein, and said on standard error.
void SetQuestionFunction(QuestionFunction function);
bool Ask(const std::string& text, const std::string& title);

}  // namespace tag
