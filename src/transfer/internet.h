// URL transfers. http: and https: go over WinINet, whose functions are found at run time
// in the system's wininet.dll: unlike URLDownloadToFileW, such a transfer fails when the
// server answers with an error status or ends the body before the length it announced.
// Other schemes (file:, ...) go through URLDownloadToFileW.
//
// WinINet runs asynchronously, so that no call can hold the transfer hostage: every wait
// for the network is bounded by the stall timeout and ends within 100 ms of a cancel.
// Redirects are followed here, not by WinINet, up to kMaxRedirects, and only to http: or
// https: (never from https: back to http:). Reads take what has arrived, up to 1 MiB.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Redirects followed for one file before the transfer fails.
constexpr int kMaxRedirects = 10;
// How long a transfer may wait for any byte (the reply's headers or more of its body).
constexpr DWORD kDefaultStallTimeoutSeconds = 60;

// The receiver of a transfer's stages, with urlmon's BINDSTATUS codes: 2 connecting,
// 11 sending request, 5 downloading data (current and total bytes; total is 0 when
// the server announced no length). Any failing HRESULT asks the transfer to stop.
// Data is reported at most every 100 ms or 1% of the file, and once at its end.
class ITransferProgress {
 public:
  virtual ~ITransferProgress() = default;
  virtual HRESULT OnProgress(uint64_t current, uint64_t total, ULONG status_code) = 0;
  // Asked at least every 100 ms while the transfer waits for the network; true stops it
  // as a failing HRESULT would, with E_ABORT.
  virtual bool IsCancelled() = 0;
};

// Writes the resource at url into file (created or truncated), reporting to progress on
// the calling thread, and blocks until the transfer ends. Every failure throws a message
// that begins with context:
// - a failing WinINet call: FormatErrorText of its error, text from wininet.dll's table;
// - a failing URLDownloadToFileW: FormatErrorText of its result, from urlmon.dll;
// - a stop asked by progress: FormatErrorText of the HRESULT it returned, from urlmon.dll;
// - a status other than 2xx: context + ": HTTP status <code> <reason>";
// - a 204: context + ": the server sent no content (HTTP status 204 No Content)";
// - a 206 to a request without a range: context + ": a part of the file that was not
//   asked for (HTTP status 206, Content-Range \"<range>\")";
// - a Content-Encoding other than identity: context + ": the reply is encoded
//   (Content-Encoding \"<encoding>\"), which was not asked for";
// - a reply that is not HTTP: context + ": the reply is not HTTP (no status line and header fields)";
// - a redirect too many: context + ": more than 10 redirects, the last to \"<url>\"";
// - a redirect elsewhere: context + ": redirect to \"<url>\" refused, " + why;
// - no byte for stall_timeout_seconds: context + ": nothing received for <n> seconds";
// - a body shorter than announced: context + ": received <n> of <m> bytes";
// - a body longer than announced: context + ": received more than the <m> bytes announced";
// - a chunked body without its last chunk (on a connection the server meant to keep):
//   context + ": the chunked reply ended before its last chunk";
// - an unreadable length: context + ": invalid Content-Length \"<text>\"".
// What has arrived stays in file after a failure. The stall timeout does not apply to
// the schemes URLDownloadToFileW serves.
void InternetDownloadToFile(const std::wstring& url, const std::wstring& file, ITransferProgress& progress,
                            const std::wstring& context, DWORD stall_timeout_seconds = kDefaultStallTimeoutSeconds);
