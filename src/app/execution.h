// The decisions around executed components are members of InstallerUI (installer_ui.h):
// Install, PrepareComponent, ComponentSucceeded, ComponentFailed and ExecutionFinished
// live in execution.cpp. This header adds the one helper they share.
#pragma once

#include <string>

// The continue question of a failed component: the first "%s" of |format| takes the
// display name and "%%" reads as "%"; every other character stays as written. The
// format comes from the document, so it is never handed to printf.
std::wstring FormatContinueQuestion(const std::wstring& format, const std::wstring& name);
