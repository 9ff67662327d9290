// URL transfers. http: and https: go over WinINet, whose functions are found at run time
// in the system's wininet.dll: unlike URLDownloadToFileW, such a transfer fails when the
// server answers with an error status or ends the body before the length it announced.
// Other schemes (file:, ...) go through URLDownloadToFileW.
#pragma once

#include <windows.h>

#include <string>

// The receiver of a transfer's stages, with urlmon's BINDSTATUS codes: 2 connecting,
// 11 sending request, 5 downloading data (current and total bytes; total is 0 when
// the server announced no length). Any failing HRESULT asks the transfer to stop.
class ITransferProgress {
 public:
  virtual ~ITransferProgress() = default;
  virtual HRESULT OnProgress(ULONG current, ULONG total, ULONG status_code) = 0;
};

// Writes the resource at url into file (created or truncated), reporting to progress on
// the calling thread, and blocks until the transfer ends. Every failure throws a message
// that begins with context:
// - a failing WinINet call: FormatErrorText of its error, text from wininet.dll's table;
// - a failing URLDownloadToFileW: FormatErrorText of its result, from urlmon.dll;
// - a stop asked by progress: FormatErrorText of the HRESULT it returned, from urlmon.dll;
// - a status other than 2xx: context + ": HTTP status <code> <reason>";
// - a body shorter than announced: context + ": received <n> of <m> bytes".
// What has arrived stays in file after a failure.
void InternetDownloadToFile(const std::wstring& url, const std::wstring& file,
                            ITransferProgress& progress, const std::wstring& context);
