// Filling the one "%s" of a message template that comes from the configuration
// document. The document's text is never handed to printf as a format: "%%" becomes
// "%", the first "%s" becomes the value, and everything else stays as written.
#pragma once

#include <string>

std::wstring FillTemplate(const std::wstring& format, const std::wstring& value);
