#pragma once

#include <functional>
#include <string>

// Where start-up and chip windows show their failure messages. The program shows them in a
// message box; tests pass their own sink to read the texts.
using MessageSink = std::function<void(const std::string& text)>;

// The plain message box: the text, one OK button, the application name as caption. Blocks
// until the user answers.
void ShowMessageBox(const std::string& text);
