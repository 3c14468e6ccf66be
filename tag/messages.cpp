/*
 * Keeps one replaceable handler for messages and one for questions, both shared by the whole
 * program and looked up afresh at each call.
 */
#include "messages.h"

#include <cstdio>

namespace tag {
namespace {

// Built on first use, so even another file's static initialiser can install a handler.
MessageFunction& Installed() {
    static MessageFunction function;
    return function;
}

QuestionFunction& InstalledQuestion() {
    static QuestionFunction function;
    return function;
}

}  // namespace

void SetMessageFunction(MessageFunction function) {
    Installed() = std::move(function);
}

void ShowMessage(const std::string& text, const std::string& title, MessageIcon icon) {
    // A reference, not a copy: the handler must not replace itself while it runs.
    if (const MessageFunction& function = Installed()) {
        function(text, title, icon);
        return;
    }
    std::fprintf(stderr, "%s: %s: %s\n", icon == MessageIcon::Warning ? "warning" : "error",
                 title.c_str(), text.c_str());
}

void SetQuestionFunction(QuestionFunction function) {
    InstalledQuestion() = std::move(function);
}

bool Ask(const std::string& text, const std::string& title) {
    if (const QuestionFunction& function = InstalledQuestion()) {
        return function(text, title);
    }
    // Nothing waits for input here; on this false, StoreTag returns Saved::Kept without writing.
    std::fprintf(stderr, "question: %s: %s: Nein\n", title.c_str(), text.c_str());
    return false;
}

}  // namespace tag
