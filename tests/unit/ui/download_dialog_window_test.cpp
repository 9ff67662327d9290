// The download progress dialog over real DownloadDialog runs: local copies, a download
// that waits for Start, a download that fails against a closed loopback port.
#include "ui/download_dialog_window.h"

#include <winsock2.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "config/download_dialog.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "resources/resource.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"
#include "ui/ui_test_support.h"

using namespace ui_test;

namespace {

// A port nothing listens on: the connection is refused at once.
const wchar_t kClosedUrl[] = L"http://127.0.0.1:9/missing.bin";

// A loopback server of the test's own that announces a megabyte and sends 1 KB every
// 50 ms, so that a transfer is still running when the user cancels. Winsock is loaded
// at run time: the test executable links only what the program itself links.
class SlowServer {
 public:
  // Loads Winsock, binds to a port the system picks, and starts the serving thread last, when each
  // function pointer and the listening socket that Serve uses is set.
  SlowServer() {
    library_.reset(LoadLibraryW(L"ws2_32.dll"));
    Load(startup_, "WSAStartup");
    Load(socket_, "socket");
    Load(bind_, "bind");
    Load(listen_, "listen");
    Load(accept_, "accept");
    Load(recv_, "recv");
    Load(send_, "send");
    Load(close_, "closesocket");
    Load(name_, "getsockname");
    WSADATA data;
    startup_(MAKEWORD(2, 2), &data);
    listener_ = socket_(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    // The zero-initialised address leaves sin_port at 0, which asks the system for a free port.
    // The four address bytes are given in network order, so they need no swapping.
    address.sin_addr.S_un.S_un_b = {127, 0, 0, 1};
    bind_(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen_(listener_, 4);
    int length = sizeof(address);
    // Reads back the port that bind picked. Without this call the address would still hold port 0
    // and Url would point nowhere.
    name_(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    // Swaps the two bytes by hand: port 8080 is 0x1F90, which reads as 0x901F on a little-endian
    // machine, and (0x1F << 8) | 0x90 gives 0x1F90 again.
    port_ = ((address.sin_port & 0xFF) << 8) | (address.sin_port >> 8);  // network order
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters. The flag ends a block loop in progress, closing the listener makes a
  // blocked accept fail so that Serve returns, and only then can the join finish. A std::thread
  // destroyed while still joinable would terminate the process.
  ~SlowServer() {
    stop_ = true;
    close_(listener_);
    thread_.join();
  }
  std::wstring Url() const { return L"http://127.0.0.1:" + std::to_wstring(port_) + L"/slow.bin"; }

 private:
  // F is deduced from the member passed in, so the cast takes on that member's signature. Nothing
  // checks the match: the declared type and the exported name have to be kept in step by hand.
  template <typename F>
  void Load(F& function, const char* name) {
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library_.get(), name)));
  }
  // Handles one client at a time on the server's thread. A new connection is accepted only after
  // the previous one has been closed, either by a failed send or at the end of its blocks.
  void Serve() {
    while (!stop_) {
      SOCKET client = accept_(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      char request[2048];
      // The request is read once and its content ignored, so whatever path is asked for gets the
      // same reply.
      recv_(client, request, sizeof(request), 0);
      const char header[] =
          "HTTP/1.0 200 OK\r\nContent-Length: 1048576\r\nContent-Type: application/octet-stream\r\n\r\n";
      // The -1 leaves out the literal's terminating zero, which the client would otherwise count
      // as the first byte of the body.
      send_(client, header, sizeof(header) - 1, 0);
      char block[1024] = {};
      // 1024 blocks of 1024 bytes make up the 1048576 announced in the header, and 1024 pauses of
      // 50 ms stretch them over about 51 seconds. The flag is tested before each block, so
      // shutdown waits for about one pause at most.
      for (int i = 0; i < 1024 && !stop_; ++i) {
        // A client that hangs up makes send fail, which frees the server for the next window's
        // connection.
        if (send_(client, block, sizeof(block), 0) <= 0) break;
        Sleep(50);
      }
      close_(client);
    }
  }

  ModuleHandle library_;
  int(WSAAPI* startup_)(WORD, WSADATA*) = nullptr;
  SOCKET(WSAAPI* socket_)(int, int, int) = nullptr;
  int(WSAAPI* bind_)(SOCKET, const sockaddr*, int) = nullptr;
  int(WSAAPI* listen_)(SOCKET, int) = nullptr;
  SOCKET(WSAAPI* accept_)(SOCKET, sockaddr*, int*) = nullptr;
  int(WSAAPI* recv_)(SOCKET, char*, int, int) = nullptr;
  int(WSAAPI* send_)(SOCKET, const char*, int, int) = nullptr;
  int(WSAAPI* close_)(SOCKET) = nullptr;
  int(WSAAPI* name_)(SOCKET, sockaddr*, int*) = nullptr;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  // Written by the test's thread and read by the serving thread, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Gives each test a scratch folder, a four-byte source file and a DownloadDialog with recognisable
// texts. Tests queue files with AddCopy or AddDownload first and then open a CDownloadDialog over
// the shared dialog_.
class DownloadDialogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = GetTemporaryDirectory() + L"corvane_ui_download\\";
    // Clears what an interrupted earlier run may have left, since a leftover target file would
    // upset the FileExists checks.
    DeleteDirectory(folder_, kDeleteAll);
    CreateDirectories(folder_ + L"out");
    source_ = folder_ + L"source.txt";
    WriteWholeFile(source_, ByteBuffer{'d', 'a', 't', 'a'});
    dialog_ = std::make_shared<DownloadDialog>(L"tool");
    dialog_->dialog_caption = L"Getting tool";
    dialog_->dialog_message = L"Files for tool";
    dialog_->dialog_message_downloading = L"Downloading %s";
    dialog_->dialog_message_copying = L"Copying %s";
    dialog_->dialog_message_connecting = L"Connecting %s";
    dialog_->dialog_message_sendingrequest = L"Requesting %s";
    dialog_->buttonstart_caption = L"Go";
    dialog_->buttoncancel_caption = L"Stop";
    // With autostart off, a window that begins work without Start does so for another reason: the
    // files are local copies, or the UI level is basic.
    dialog_->autostartdownload = false;
  }
  void TearDown() override { DeleteDirectory(folder_, kDeleteAll); }

  // Queues a local copy of source_ under the given name. The fields are filled in before Prepare
  // is called, and the file joins the dialog after it.
  void AddCopy(const std::wstring& name) {
    auto file = std::make_shared<DownloadFile>();
    file->componentname = name;
    file->sourcepath = source_;
    file->destinationpath = folder_ + L"out";
    file->destinationfilename = name;
    file->alwaysdownload = false;
    file->Prepare();
    dialog_->files.push_back(file);
  }
  // Queues a remote file that would arrive as out\remote.bin. The default address refuses the
  // connection, so a test that needs a running transfer passes the SlowServer's address instead.
  void AddDownload(const std::wstring& url = kClosedUrl) {
    auto file = std::make_shared<DownloadFile>();
    file->componentname = L"remote";
    file->sourceurl = url;
    file->destinationpath = folder_ + L"out";
    file->destinationfilename = L"remote.bin";
    file->Prepare();
    dialog_->files.push_back(file);
  }

  TestSession session_;
  std::wstring folder_;
  std::wstring source_;
  shared_any<DownloadDialog> dialog_;
};

TEST_F(DownloadDialogWindowTest, CopiesStartWithoutStartAndComplete) {
  AddCopy(L"one.txt");
  AddCopy(L"two.txt");
  CDownloadDialog window(dialog_, nullptr);
  // No driver presses anything here, so DoModal returns only if the window starts the copies and
  // closes by itself.
  EXPECT_EQ(window.DoModal(), IDOK);
  EXPECT_TRUE(window.started());
  EXPECT_TRUE(window.complete());
  EXPECT_FALSE(window.error());
  EXPECT_TRUE(FileExists(folder_ + L"out\\one.txt"));
  EXPECT_TRUE(FileExists(folder_ + L"out\\two.txt"));
  std::wstring log = session_.LogText();
  EXPECT_NE(log.find(L"Opening download dialog 'Getting tool'"), std::wstring::npos);
  EXPECT_NE(log.find(L"--- Download OK"), std::wstring::npos);
  EXPECT_NE(log.find(L"Closing download dialog 'Getting tool'"), std::wstring::npos);
  EXPECT_EQ(log.find(L"CANCELED"), std::wstring::npos);
}

TEST_F(DownloadDialogWindowTest, DownloadWaitsForStartAndCancelBeforeStartCloses) {
  AddDownload();
  struct Seen {
    std::wstring caption, message, status, start, cancel;
    // Starts as false so that the check below fails if the driver never reaches the dialog.
    bool start_enabled = false;
  } seen;
  CDownloadDialog window(dialog_, nullptr);
  {
    Driver driver([&](DWORD ui) {
      HWND dialog = WaitForDialog(ui, L"Getting tool");
      if (!dialog) return;
      Sleep(300);  // a dialog that started by itself would have changed its status by now
      seen.caption = TextOf(dialog);
      seen.message = ItemText(dialog, IDC_DOWNLOAD_MESSAGE);
      seen.status = ItemText(dialog, IDC_DOWNLOAD_STATUS);
      seen.start = ItemText(dialog, IDC_DOWNLOAD_START);
      seen.cancel = ItemText(dialog, IDC_DOWNLOAD_CANCEL);
      seen.start_enabled = ItemEnabled(dialog, IDC_DOWNLOAD_START);
      Press(dialog, IDC_DOWNLOAD_CANCEL);
    });
    // DoModal gives IDOK for a cancelled window too, as it does for success and for failure. The
    // outcome has to be read from started, complete, cancelled and error.
    EXPECT_EQ(window.DoModal(), IDOK);
  }
  EXPECT_EQ(seen.caption, L"Getting tool");
  EXPECT_EQ(seen.message, L"Files for tool");
  EXPECT_EQ(seen.status, L"");
  EXPECT_EQ(seen.start, L"Go");
  EXPECT_EQ(seen.cancel, L"Stop");
  EXPECT_TRUE(seen.start_enabled);
  EXPECT_FALSE(window.started());
  EXPECT_FALSE(window.complete());
  EXPECT_TRUE(window.cancelled());
  EXPECT_NE(session_.LogText().find(L"*** Download CANCELED"), std::wstring::npos);
}

TEST_F(DownloadDialogWindowTest, FailedDownloadShowsOneErrorBoxAndCloses) {
  AddDownload();
  std::vector<std::wstring> boxes;
  CDownloadDialog window(dialog_, nullptr);
  {
    Driver driver([&](DWORD ui) {
      HWND dialog = WaitForDialog(ui, L"Getting tool");
      if (!dialog) return;
      Press(dialog, IDC_DOWNLOAD_START);
      // Answer every message box until the download dialog is gone.
      WaitUntil(
          [&] {
            for (HWND box : DialogsOf(ui)) {
              if (box != dialog && TextOf(box) != L"Getting tool") {
                boxes.push_back(MessageBoxText(box));
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                // Gives the answered box time to close. If it were still up at the next poll it
                // would be recorded again, and the test expects exactly one entry.
                Sleep(200);
              }
            }
            return !IsWindow(dialog);
          },
          30000);
    });
    EXPECT_EQ(window.DoModal(), IDOK);
  }
  EXPECT_TRUE(window.started());
  EXPECT_TRUE(window.error());
  EXPECT_FALSE(window.complete());
  ASSERT_EQ(boxes.size(), 1u);
  std::wstring log = session_.LogText();
  // The prefix searched for is 20 characters long, so line + 20 is where the message itself
  // begins; it runs to the end of that log line.
  size_t line = log.find(L"*** Download ERROR: ");
  ASSERT_NE(line, std::wstring::npos);
  // The box shows the logged message.
  std::wstring logged = log.substr(line + 20, log.find(L"\r\n", line) - line - 20);
  // Only the first 20 characters have to appear in the box, so the rest of its text may differ
  // from the log.
  EXPECT_NE(boxes[0].find(logged.substr(0, 20)), std::wstring::npos) << boxes[0] << L" / " << logged;
  EXPECT_FALSE(FileExists(folder_ + L"out\\remote.bin"));
}

TEST_F(DownloadDialogWindowTest, EveryWayOfClosingDuringATransferStopsItAndCloses) {
  // What each way delivers to the window; the keys go through the dialog's own key
  // handling. The transfer would take 50 seconds to end by itself.
  struct Way {
    const char* name;
    UINT message;
    WPARAM wparam;
    // For key messages this holds the repeat count in the low bits and the Alt state in bit 29, so
    // 0x20000001 is a single press with Alt held down.
    LPARAM lparam;
  } ways[] = {
      {"Cancel button", WM_COMMAND, MAKEWPARAM(IDC_DOWNLOAD_CANCEL, BN_CLICKED), 0},
      {"close box", WM_SYSCOMMAND, SC_CLOSE, 0},
      {"WM_CLOSE", WM_CLOSE, 0, 0},
      {"Alt+F4", WM_SYSKEYDOWN, VK_F4, 0x20000001},
      {"Escape", WM_KEYDOWN, VK_ESCAPE, 1},
      // What Enter sends once the default button (Start) is disabled.
      {"Enter", WM_COMMAND, IDOK, 0},
  };
  // One server and one queued file serve all the windows in the loop, so each round also shows
  // that dialog_ can be run again after a cancel.
  SlowServer server;
  AddDownload(server.Url());
  size_t tried = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ++tried;
    std::wstring status_before_cancel;
    int boxes = 0;
    DWORD closed_after = 0;
    CDownloadDialog window(dialog_, nullptr);
    {
      Driver driver([&](DWORD ui) {
        HWND dialog = WaitForDialog(ui, L"Getting tool");
        if (!dialog) return;
        Press(dialog, IDC_DOWNLOAD_START);
        // Bytes arrive: the status line shows the transfer's progress text.
        WaitUntil([&] {
          // Text alone is not enough: the bar must have moved as well, so that the closing message
          // arrives after received bytes have been drawn.
          return !ItemText(dialog, IDC_DOWNLOAD_STATUS).empty() &&
                 SendMessageW(GetDlgItem(dialog, IDC_DOWNLOAD_PROGRESS), PBM_GETPOS, 0, 0) > 0;
        });
        status_before_cancel = ItemText(dialog, IDC_DOWNLOAD_STATUS);
        const DWORD start = GetTickCount();
        PostMessageW(dialog, way.message, way.wparam, way.lparam);
        WaitUntil(
            [&] {
              for (HWND box : DialogsOf(ui)) {
                if (box != dialog) {
                  // Counts sightings, so a box that stays up for two polls counts twice; the test
                  // only needs zero. Answering the box lets the dialog close, and the failure is
                  // then reported by the check below.
                  ++boxes;
                  PostMessageW(box, WM_COMMAND, IDOK, 0);
                }
              }
              return !IsWindow(dialog);
            },
            60000);
        closed_after = GetTickCount() - start;
      });
      EXPECT_EQ(window.DoModal(), IDOK);
    }
    EXPECT_NE(status_before_cancel, L"");
    // The full transfer needs about 51 seconds, so closing within 5 means it was stopped and not
    // waited out.
    EXPECT_LT(closed_after, 5000u);
    EXPECT_EQ(boxes, 0);
    EXPECT_TRUE(window.cancelled());
    EXPECT_FALSE(window.complete());
    EXPECT_FALSE(window.error());
    std::wstring log = session_.LogText();
    size_t cancels = 0;
    for (size_t at = log.find(L"*** Download CANCELED"); at != std::wstring::npos;
         at = log.find(L"*** Download CANCELED", at + 1)) {
      ++cancels;
    }
    // The session's log is shared by all rounds and keeps growing: after the third way it must
    // hold three cancel lines. Two lines from one window, or none, would break the match.
    EXPECT_EQ(cancels, tried) << "logged once per window";
    EXPECT_EQ(log.find(L"*** Download ERROR"), std::wstring::npos);
    EXPECT_FALSE(FileExists(folder_ + L"out\\remote.bin"));
  }
}

// The driver thread plays the worker's part and calls DownloadProgress directly on the open
// window, while the UI thread draws.
TEST_F(DownloadDialogWindowTest, BurstOfProgressReportsEndsWithTheLastOneDrawn) {
  AddDownload();  // waits for Start: the reports below are the only ones
  int position = 0;
  std::wstring status;
  CDownloadDialog window(dialog_, nullptr);
  {
    Driver driver([&](DWORD ui) {
      HWND dialog = WaitForDialog(ui, L"Getting tool");
      if (!dialog) return;
      HWND bar = GetDlgItem(dialog, IDC_DOWNLOAD_PROGRESS);
      // A burst faster than the window draws; the last two carry the same text, as a
      // file's last bytes often do once its size is rounded.
      for (uint32_t i = 0; i < 5000; ++i) window.DownloadProgress(i, 10000, L"tool (" + std::to_wstring(i) + L")");
      // On the bar's scale of 1000 this report is 999 and the next is 1000, with the same text. A
      // window that skipped a report because its text had not changed would stop at 999.
      window.DownloadProgress(9990, 10000, L"tool (done)");
      window.DownloadProgress(10000, 10000, L"tool (done)");
      WaitUntil([&] { return SendMessageW(bar, PBM_GETPOS, 0, 0) == 1000; });
      Sleep(200);  // nothing older may be drawn after it
      position = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
      status = ItemText(dialog, IDC_DOWNLOAD_STATUS);
      Press(dialog, IDC_DOWNLOAD_CANCEL);
    });
    EXPECT_EQ(window.DoModal(), IDOK);
  }
  EXPECT_EQ(position, 1000);
  EXPECT_EQ(status, L"tool (done)");
}

TEST_F(DownloadDialogWindowTest, BasicLevelDisablesButtonsAndStartsAtOnce) {
  UILevelSetting().command_line_level = InstallUILevelBasic;
  AddDownload();
  // Both start as true, the opposite of what is expected, so a driver that never finds the dialog
  // makes the test fail.
  bool start_enabled = true, cancel_enabled = true;
  CDownloadDialog window(dialog_, nullptr);
  {
    Driver driver([&](DWORD ui) {
      HWND dialog = WaitForDialog(ui, L"Getting tool");
      if (!dialog) return;
      start_enabled = ItemEnabled(dialog, IDC_DOWNLOAD_START);
      cancel_enabled = ItemEnabled(dialog, IDC_DOWNLOAD_CANCEL);
    });
    // The basic level's error box closes itself.
    EXPECT_EQ(window.DoModal(), IDOK);
  }
  EXPECT_FALSE(start_enabled);
  EXPECT_FALSE(cancel_enabled);
  // Nobody pressed Start, so the window began the download itself; the refused connection then
  // accounts for the error.
  EXPECT_TRUE(window.started());
  EXPECT_TRUE(window.error());
}

TEST_F(DownloadDialogWindowTest, EnterWhileTheWorkerRunsKeepsTheCallbackUntilItEnds) {
  // Many copies keep the worker busy long enough for Enter to arrive first.
  for (int i = 0; i < 200; ++i) AddCopy(L"copy" + std::to_wstring(i) + L".txt");
  {
    // Declared inside the block, unlike in the other tests, so that the window is destroyed before
    // the checks. The driver comes after it and is therefore destroyed first.
    CDownloadDialog window(dialog_, nullptr);
    Driver driver([&](DWORD ui) {
      HWND dialog = WaitForDialog(ui, L"Getting tool");
      if (dialog) PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(window.DoModal(), IDOK);
  }
  // The window object is gone: the worker must have ended and let go of it.
  EXPECT_FALSE(dialog_->IsRunning());
  // dialog_ outlives the window, so a callback left set here would point to a destroyed object.
  EXPECT_EQ(dialog_->callback, nullptr);
}

}  // namespace
