/*
 * Passes each message to one replaceable function, or prints it to standard error while none is
 * set.
 */
#include "messages.h"

#include <cstdio>

namespace tag {
namespace {

MessageFunction& Installed() {
    // Constructed on the first call, so it is ready even during another file's static
    // initialisation.
    static MessageFunction function;
    return function;
}

}  // namespace

void SetMessageFunction(MessageFunction function) {
    Installed() = std::move(function);
}

void ShowMessage(const std::string& text, const std::string& title, MessageIcon icon) {
    if (const MessageFunction& function = Installed()) {
        function(text, title, icon);
        return;
    }
    std::fprintf(stderr, "%s: %s: %s\n", icon == MessageIcon::Warning ? "warning" : "error",
                 title.c_str(), text.c_str());
}

}  // namespace tag
