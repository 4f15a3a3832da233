#pragma once

#include <functional>
#include <string>

// Where the register editor's actions show their messages to the user: a message box with OK
// in the program (the chip window hands its own), a collector in tests.
using MessageCallback = std::function<void(const std::string& text)>;
