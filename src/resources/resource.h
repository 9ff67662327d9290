// Resource identifiers of corvane.exe.
#pragma once

#define IDR_MAINFRAME 128
