// Exit codes in words: what a component's or the run's exit code means, for the log
// lines and messages that report it and for the result file.
#pragma once

#include <cstdint>
#include <string>

// The system's text for the code (Windows Installer's codes are the system's), else
// the text of a small table of the codes deployment tools act on (0, 1602, 1603, 1618,
// 1619, 1620, 1625, 1633, 1638, 1641, 3010, 16777215, -1, -2); empty when neither has one.
std::wstring ExitCodeMeaning(int32_t code);
// "<signed decimal> (0x<hex>)", then ": <meaning>" when there is one:
// "1603 (0x643): Fatal error during installation."
std::wstring ExitCodeText(int32_t code);
