// The receiver of a running download's reports (the download progress dialog).
// Every operation is called on the worker thread that runs the download: an
// implementation that touches windows must hand the work to its own thread, and
// IsDownloadCancelled must be safe to call while the user-interface thread sets it.
#pragma once

#include <cstdint>
#include <string>

class IDownloadCallback {
 public:
  virtual ~IDownloadCallback() = default;

  // A file is about to be downloaded from this (expanded) URL.
  virtual void DownloadingFile(const std::wstring& sourceurl) = 0;
  // A file is about to be copied from this (expanded) path.
  virtual void CopyingFile(const std::wstring& sourcepath) = 0;
  // The transfer is connecting to the server of this (expanded) URL.
  virtual void Connecting(const std::wstring& sourceurl) = 0;
  // The transfer is sending its request for this (expanded) URL.
  virtual void SendingRequest(const std::wstring& sourceurl) = 0;
  // Bytes arrived (at most every 100 ms, and once at the end), or a copy began or ended;
  // total is 0 when the server gave no length. Above 4 GB both are scaled to 32 bits.
  virtual void DownloadProgress(uint32_t current, uint32_t total, const std::wstring& text) = 0;
  // Every file of the dialog was processed without error.
  virtual void DownloadComplete() = 0;
  // The run failed with this message.
  virtual void DownloadError(const std::wstring& message) = 0;
  // Polled before each file, on every transfer progress report and every 100 ms while
  // a transfer waits for the network.
  virtual bool IsDownloadCancelled() = 0;
};
