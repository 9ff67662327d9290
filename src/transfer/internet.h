// URL transfers. http: and https: go over WinINet, whose functions are found at run time
// in the system's wininet.dll: unlike URLDownloadToFileW, such a transfer fails when the
// server answers with an error status or ends the body before the length it announced.
// Other schemes (file:, ...) go through URLDownloadToFileW.
//
// WinINet runs asynchronously, so that no call can hold the transfer hostage: every wait
// for the network is bounded by the stall timeout and ends within 100 ms of a cancel.
// Redirects are followed here, not by WinINet, up to kMaxRedirects, and only to http: or
// https: (never from https: back to http:). Reads take what has arrived, up to 1 MiB.
// One call is one try: retrying and its pauses are the caller's, which TransferState
// tells whether another try may help and from where it can go on.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Redirects followed for one file before the transfer fails.
constexpr int kMaxRedirects = 10;
// How long a transfer may wait for any byte (the reply's headers or more of its body).
constexpr DWORD kDefaultStallTimeoutSeconds = 60;
// The slowest body a transfer takes, in bytes per second over each minute.
constexpr uint32_t kDefaultMinRate = 1024;
// The longest Retry-After a failed try waits for.
constexpr DWORD kMaxRetryAfterSeconds = 300;

// The receiver of a transfer's stages, with urlmon's BINDSTATUS codes: 2 connecting,
// 11 sending request, 5 downloading data (current and total bytes of the file; total is
// 0 when the server announced no length). Any failing HRESULT asks the transfer to stop.
// Data is reported at most every 100 ms, and always once at the end of a body.
class ITransferProgress {
 public:
  virtual ~ITransferProgress() = default;
  virtual HRESULT OnProgress(uint64_t current, uint64_t total, ULONG status_code) = 0;
  // Asked at least every 100 ms while the transfer waits for the network; true stops it
  // as a failing HRESULT would, with E_ABORT.
  virtual bool IsCancelled() = 0;
};

struct TransferLimits {
  // How long the transfer may wait for any byte.
  DWORD stall_timeout_seconds = kDefaultStallTimeoutSeconds;
  // Fewer bytes than 60 times this in a minute of the body fail the try; 0 turns it off.
  uint32_t min_rate = kDefaultMinRate;
};

// What one try of a download leaves for the next, which passes it back in.
struct TransferState {
  // The bytes of the file that are in the file already, and the validator (a strong
  // ETag, else Last-Modified) of the reply they came with. With both, the next try asks
  // for the rest (Range with If-Range); a 206 with the right Content-Range appends to
  // them, any other answer starts from zero.
  uint64_t have = 0;
  std::wstring validator;
  // Whether the failure may pass with another try: a connection that failed or dropped,
  // a stall, a body cut short or too slow, or a 408, 429 or 5xx answer. Not for other
  // answers, refused redirects, certificate errors, a stop asked by progress or a file
  // that cannot be written.
  bool retryable = false;
  // The seconds a 408, 429 or 5xx answer asked to wait (Retry-After, at most 300); 0 if none.
  DWORD retry_after = 0;
};

// Writes the resource at url into file, reporting to progress on the calling thread, and
// blocks until the transfer ends; |state| is read before and written after (see above).
// Every failure throws a message that begins with context:
// - a failing WinINet or file call: ErrorInWords of its code (text.h), the WinINet text
//   from wininet.dll's table: "<context>: <text> (<NAME>, <code>)";
// - a failing URLDownloadToFileW: ErrorInWords of its result, its text from urlmon.dll;
// - a stop asked by progress: FormatErrorText of the HRESULT it returned, from urlmon.dll;
// - a status other than 2xx: context + ": HTTP status <code> <reason>";
// - a 204: context + ": the server sent no content (HTTP status 204 No Content)";
// - a 206 that no range asked for: context + ": a part of the file that was not asked
//   for (HTTP status 206, Content-Range \"<range>\")";
// - a Content-Encoding other than identity: context + ": the reply is encoded
//   (Content-Encoding \"<encoding>\"), which was not asked for";
// - a reply that is not HTTP: context + ": the reply is not HTTP (no status line and header fields)";
// - a redirect too many: context + ": more than 10 redirects, the last to \"<url>\"";
// - a redirect elsewhere: context + ": redirect to \"<url>\" refused, " + why;
// - no byte for stall_timeout_seconds: context + ": nothing received for <n> seconds";
// - a body below min_rate: context + ": received <n> bytes in a minute, slower than
//   min_rate <rate> bytes per second";
// - a body shorter than announced: context + ": received <n> of <m> bytes";
// - a body longer than announced: context + ": received more than the <m> bytes announced";
// - a chunked body without its last chunk (on a connection the server meant to keep):
//   context + ": the chunked reply ended before its last chunk";
// - an unreadable length: context + ": invalid Content-Length \"<text>\"".
// What has arrived stays in file after a failure. Neither the limits nor resuming apply
// to the schemes URLDownloadToFileW serves, and their failures are not retryable.
void InternetDownloadToFile(const std::wstring& url, const std::wstring& file, ITransferProgress& progress,
                            const std::wstring& context, const TransferLimits& limits, TransferState& state);

// Copies source into file (created or replaced), reporting to progress as a download
// does and stopping when it asks. A failure throws ErrorInWords of the system's code
// with context; a stop, FormatErrorText of E_ABORT with context.
void CopyToFile(const std::wstring& source, const std::wstring& file, ITransferProgress& progress,
                const std::wstring& context);

// Waits |seconds| (the pause before another try), or throws as a stop asked by progress
// does as soon as progress is cancelled (looked at every 100 ms).
void WaitUnlessCancelled(DWORD seconds, ITransferProgress& progress, const std::wstring& context);
