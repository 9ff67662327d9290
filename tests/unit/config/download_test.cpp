// Download dialogs and files against real folders and a real HTTP server on 127.0.0.1
// (tests/fixtures/http/server.py, started by the http fixture): decisions, copies,
// downloads, their notifications and log lines, failures and cancellation.
#include <windows.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/download_dialog.h"
#include "load_element.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "test_support.h"
#include "transfer/download_callback.h"

namespace {

std::wstring ServerUrl(const std::wstring& path) {
  // Read once, at the first call, and kept for the whole process, so the port file has to be there
  // before any test asks for a URL. Trim keeps a line end in the file from landing in the middle
  // of the URL.
  static const std::wstring port = [] {
    ByteBuffer data = ReadWholeFile(TestDataPath(L"http/http_port.txt"));
    return Trim(AnsiToWide(std::string(data.begin(), data.end())));
  }();
  return L"http://127.0.0.1:" + port + L"/" + path;
}

// Both files are held in memory as a whole and compared by length and bytes, so a cut, padded or
// altered file counts as different.
bool SameContent(const std::wstring& a, const std::wstring& b) { return ReadWholeFile(a) == ReadWholeFile(b); }

// The dialog of the document |xml|, owned by "owner" as a component's is.
shared_any<DownloadDialog> LoadOwnedDialog(const std::wstring& xml) {
  // The factory ignores the element it is given and makes a dialog with a fixed owner. The dialog
  // is loaded but not prepared: LoadDialog adds that step, while LoadErrors calls this directly
  // because its errors have to come from loading alone.
  return LoadElement<DownloadDialog>(WideToAnsi(xml),
                                     [](const TiXmlElement*) { return std::make_shared<DownloadDialog>(L"owner"); });
}

// Records every notification in order; cancels on request or once bytes have arrived.
class RecordingCallback : public IDownloadCallback {
 public:
  // Atomic because a test may set it from its own thread while the dialog's worker asks
  // IsDownloadCancelled.
  std::atomic<bool> cancelled{false};
  // A plain bool is enough here: it is set before the run starts and is not changed afterwards.
  bool cancel_after_copy = false;
  // Counts the same reports as the progress vector, but can be polled by the test thread during a
  // run without the lock. Tests that wait for the first bytes or limit the number of reports use
  // it.
  std::atomic<int> progress_reports{0};

  // The argument becomes part of the event text, so comparing Stages with a list checks the order
  // of the calls and the URL or path each one carried.
  void DownloadingFile(const std::wstring& url) override { Add(L"downloading " + url); }
  void CopyingFile(const std::wstring& path) override { Add(L"copying " + path); }
  void Connecting(const std::wstring& url) override { Add(L"connecting " + url); }
  void SendingRequest(const std::wstring& url) override { Add(L"sending " + url); }
  // Takes the lock itself and appends to events_ directly. Going through Add would lock the same
  // std::mutex twice on one thread, which is not allowed.
  void DownloadProgress(uint32_t current, uint32_t total, const std::wstring& text) override {
    std::lock_guard<std::mutex> hold(lock_);
    progress.push_back({current, total, text});
    events_.push_back(L"progress");
    ++progress_reports;
    // A copy of 10 bytes reports 0 of 10 and then 10 of 10, so the request to cancel is made at
    // the second report, when the bytes of that file are through but the next file has not begun.
    if (cancel_after_copy && current == total) cancelled = true;
  }
  void DownloadComplete() override { Add(L"complete"); }
  void DownloadError(const std::wstring& message) override { Add(L"error " + message); }
  bool IsDownloadCancelled() override { return cancelled; }

  // The events with runs of progress reports and of repeated stages collapsed to one.
  std::vector<std::wstring> Stages() {
    // Works on the events under the lock and returns a list of its own. How many progress reports
    // a run makes depends on its speed, so collapsing them lets a test compare against a fixed
    // list.
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::wstring> stages;
    for (const std::wstring& event : events_) {
      // Only neighbours are compared: progress, progress, complete becomes progress, complete, but
      // a stage that comes back after a different one is listed again.
      if (stages.empty() || stages.back() != event) stages.push_back(event);
    }
    return stages;
  }

  struct Progress {
    uint32_t current;
    uint32_t total;
    std::wstring text;
  };
  // Filled under lock_ but read by the tests without it, so it may be looked at only after End has
  // returned. During a run, use progress_reports instead.
  std::vector<Progress> progress;

 private:
  // The common path of the notifications that carry no numbers; it must not be called with lock_
  // already held.
  void Add(const std::wstring& event) {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(event);
  }
  std::mutex lock_;
  std::vector<std::wstring> events_;
};

// Gives each test an empty folder named after it, fresh singletons and a log file inside that
// folder. Tests build a dialog with LoadDialog, run it with Run, or with Start and End when they
// have to act in between, and then check the returned message, the recorded notifications, the
// files and the log lines.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own name goes into the folder name, so two tests of this fixture do not meet in
    // the same folder.
    const std::wstring name = AnsiToWide(::testing::UnitTest::GetInstance()->current_test_info()->name());
    folder_ = GetTemporaryDirectory() + L"corvane-downloads-" + name;
    // A run that was killed leaves its folder behind. Its files would make destinations look
    // present and old log lines look new, so the folder is emptied before the test rather than
    // only after it.
    DeleteDirectory(folder_, kDeleteAll);
    CreateDirectories(folder_);
    log_path_ = folder_ + L"\\test.log";
    // The singletons come first because the lines below set up the log and the tests write to
    // Session(). The log path lies in the folder created above.
    CreateSingletons();
    Log().SetLogFile(log_path_);
    Log().logging_enabled = true;
  }
  void TearDown() override {
    // Released before the folder is deleted: the log keeps its file open between lines, and
    // Windows may refuse to delete a file that is still open.
    ReleaseSingletons();
    DeleteDirectory(folder_, kDeleteAll);
  }

  // Adds the separator itself, so relative paths are given without a leading backslash, as in
  // Path(L"out\\dest.bin").
  std::wstring Path(const std::wstring& relative) const { return folder_ + L"\\" + relative; }

  // Both texts are pasted into the XML unescaped: children are whole elements, as Download and
  // UrlDownload make them, and attributes go into the opening tag. The dialog comes back prepared,
  // without which IsRequired would throw; errors from loading pass through to the caller.
  shared_any<DownloadDialog> LoadDialog(const std::wstring& children, const std::wstring& attributes = L"") {
    const std::wstring xml =
        L"<downloaddialog dialog_caption=\"Files\" " + attributes + L">" + children + L"</downloaddialog>";
    const shared_any<DownloadDialog> dialog = LoadOwnedDialog(xml);
    // As its owner does before the run.
    dialog->Prepare();
    return dialog;
  }

  // The lines written so far, without time stamps; the log stays open for more.
  std::vector<std::wstring> LogLines() {
    std::vector<std::wstring> lines;
    if (!FileExists(log_path_)) return lines;
    // FILE_SHARE_WRITE is needed because the log still has the file open for writing; without it
    // this open would fail with a sharing violation.
    HANDLE file = CreateFileW(log_path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    FileHandle owner(file);
    // The size is taken once, before the read, so lines the worker adds in the meantime are left
    // for the next call. Only the bytes actually read are split below.
    std::string data(FileSize(log_path_), '\0');
    DWORD read = 0;
    ReadFile(file, &data[0], static_cast<DWORD>(data.size()), &read, nullptr);
    for (const std::wstring& record : Split(AnsiToWide(data.substr(0, read)), L"\r\n")) {
      // A record is the time stamp, a tab and the message. Only the first tab cuts, so a tab
      // within the message survives, and a record without a tab is kept whole. The empty piece
      // after the last line end is dropped.
      size_t tab = record.find(L'\t');
      if (!record.empty()) lines.push_back(tab == std::wstring::npos ? record : record.substr(tab + 1));
    }
    return lines;
  }
  // Reads the log again at each call, so it can be asked repeatedly while a run goes on. The whole
  // message has to be equal; the comparison adds 1 for a match and 0 otherwise.
  size_t TimesLogged(const std::wstring& line) {
    size_t times = 0;
    for (const std::wstring& l : LogLines()) times += l == line;
    return times;
  }
  bool Logged(const std::wstring& line) { return TimesLogged(line) != 0; }

  // Runs the dialog on its worker as the progress dialog does, and returns End's message.
  std::wstring Run(DownloadDialog& dialog, RecordingCallback* callback) {
    // Set before Start, because the worker may notify as soon as it runs. The callback may be null
    // when a test cares only about the message, the files or the log.
    dialog.SetCallback(callback);
    dialog.Start();
    return End(dialog);
  }
  // End's message for a run that was started.
  static std::wstring End(DownloadDialog& dialog) {
    try {
      // A failed run is reported by an exception from End on the calling thread, and its text
      // becomes the return value; an empty string means success. The tests read the callback and
      // the files right after this, so they count on End having waited for the worker.
      dialog.End();
    } catch (const std::exception& error) {
      return ErrorText(error);
    }
    return L"";
  }

  // Held without a trailing backslash, so it can also be used as a destinationpath as it stands.
  std::wstring folder_;
  std::wstring log_path_;
};

// The attributes are written as they come, so the caller supplies the quotes, and a value with XML
// special characters would have to be escaped by the caller.
std::wstring Download(const std::wstring& attributes) { return L"<download " + attributes + L"/>"; }

// A download entry of |url| into |folder|, named |name|.
std::wstring UrlDownload(const std::wstring& name, const std::wstring& url, const std::wstring& folder,
                         const std::wstring& attributes = L"") {
  // Extra attributes go last, after a space, and must not name one of the three already written,
  // since an XML element cannot carry the same attribute twice.
  return Download(L"componentname=\"" + name + L"\" sourceurl=\"" + url + L"\" destinationpath=\"" + folder + L"\" " +
                  attributes);
}

// The first entry sets the numeric attributes and leaves out the switches; the second does the
// opposite. Between them they show both the values read and the defaults, and the comment between
// the two entries must not count as a file.
TEST_F(DownloadTest, LoadReadsTheElementAndDescribesItsFiles) {
  auto dialog = LoadDialog(Download(L"componentname=\"First\" sourceurl=\"http://h/a.exe\" stall_timeout=\"5\" "
                                    L"retries=\"0\" retry_delay=\"10\" min_rate=\"0\"") +
                               L"<!-- note -->" +
                               Download(L"componentname=\"Second\" sourcepath=\"C:\\b.exe\" alwaysdownload=\"FALSE\" "
                                        L"clear_cache=\"true\" destinationpath=\"#TEMP\""),
                           L"dialog_message=\"m\" buttonstart_caption=\"Go\" dialog_message_connecting=\"c %s\"");
  EXPECT_EQ(dialog->dialog_caption, L"Files");
  EXPECT_EQ(dialog->dialog_message, L"m");
  EXPECT_EQ(dialog->buttonstart_caption, L"Go");
  EXPECT_EQ(dialog->dialog_message_connecting, L"c %s");
  EXPECT_FALSE(dialog->autostartdownload);
  ASSERT_EQ(dialog->files.size(), 2u);
  // Without the attribute, alwaysdownload is true and clear_cache is false. The second entry's
  // "FALSE" and "true" show that booleans are read in any case.
  EXPECT_TRUE(dialog->files[0]->alwaysdownload);
  EXPECT_FALSE(dialog->files[0]->clear_cache);
  EXPECT_FALSE(dialog->files[1]->alwaysdownload);
  EXPECT_TRUE(dialog->files[1]->clear_cache);
  EXPECT_EQ(dialog->files[0]->stall_timeout, 5u);
  // The second entry gives none of the numbers, so it shows the defaults: 60 seconds without data,
  // 3 retries, 2 seconds before a retry and a min_rate of 1024. Zero is a valid value for retries
  // and min_rate, as the first entry shows.
  EXPECT_EQ(dialog->files[1]->stall_timeout, 60u);
  EXPECT_EQ(dialog->files[0]->retries, 0u);
  EXPECT_EQ(dialog->files[0]->retry_delay, 10u);
  EXPECT_EQ(dialog->files[0]->min_rate, 0u);
  EXPECT_EQ(dialog->files[1]->retries, 3u);
  EXPECT_EQ(dialog->files[1]->retry_delay, 2u);
  EXPECT_EQ(dialog->files[1]->min_rate, 1024u);
  EXPECT_EQ(dialog->files[1]->destinationpath, L"#TEMP");  // kept raw
  // The indent is one space more than the level: level 1 gives two spaces here, and level 0 gives
  // one in Sha256IsReadInAnyCaseAndDescribed.
  EXPECT_EQ(dialog->ToString(1), L"  First\n  Second\n");
  // The whole log is compared, so an additional line would fail too. The entries are logged as
  // they are read, and the dialog follows with their number. The source shown is the URL or, for
  // an entry without one, the path.
  EXPECT_EQ(LogLines(), (std::vector<std::wstring>{L"Loaded 'download' dialog component 'First', source=http://h/a.exe",
                                                   L"Loaded 'download' dialog component 'Second', source=C:\\b.exe",
                                                   L"Loaded 'download' configuration 'Files' with 2 file(s)"}));
}

TEST_F(DownloadTest, LoadErrors) {
  struct Case {
    std::wstring xml;
    std::wstring message;
  };
  // Each document breaks one rule, and the message quotes the value as it was written. A digest
  // needs exactly 64 hex digits: 63, 65, a "g" among them and a leading space are all refused, so
  // nothing is trimmed. A stall_timeout of 0 is refused although retries and min_rate accept 0.
  // The retry_delay of 1234567890 would fit in 32 bits and is still refused, so the numbers have a
  // lower limit than their type.
  const Case cases[] = {
      {L"<other/>", L"Expected 'downloaddialog' node, got 'other'"},
      {L"<downloaddialog dialog_caption=\"C\"><!-- only --></downloaddialog>",
       L"Invalid  Download dialog 'C', requires at least one download file."},
      {L"<downloaddialog><file sourceurl=\"u\"/></downloaddialog>", L"Expected 'download' node, got 'file'"},
      {L"<downloaddialog><download componentname=\"A\"/></downloaddialog>",
       L"Error in 'download' dialog component 'A', missing source url or path"},
      {L"<downloaddialog><download sourceurl=\"u\" alwaysdownload=\"maybe\"/></downloaddialog>",
       L"Invalid boolean value: maybe"},
      {L"<downloaddialog autostartdownload=\"1\"><download sourceurl=\"u\"/></downloaddialog>",
       L"Invalid boolean value: 1"},
      {L"<downloaddialog><download sourceurl=\"u\" sha256=\"" + std::wstring(63, L'a') + L"\"/></downloaddialog>",
       L"Invalid sha256 value: " + std::wstring(63, L'a')},
      {L"<downloaddialog><download sourceurl=\"u\" sha256=\"" + std::wstring(65, L'a') + L"\"/></downloaddialog>",
       L"Invalid sha256 value: " + std::wstring(65, L'a')},
      {L"<downloaddialog><download sourceurl=\"u\" sha256=\"" + std::wstring(63, L'a') + L"g\"/></downloaddialog>",
       L"Invalid sha256 value: " + std::wstring(63, L'a') + L"g"},
      {L"<downloaddialog><download sourceurl=\"u\" sha256=\" " + std::wstring(64, L'a') + L"\"/></downloaddialog>",
       L"Invalid sha256 value:  " + std::wstring(64, L'a')},
      {L"<downloaddialog><download sourceurl=\"u\" stall_timeout=\"0\"/></downloaddialog>",
       L"Invalid stall_timeout value: 0"},
      {L"<downloaddialog><download sourceurl=\"u\" stall_timeout=\"-5\"/></downloaddialog>",
       L"Invalid stall_timeout value: -5"},
      {L"<downloaddialog><download sourceurl=\"u\" stall_timeout=\"1.5\"/></downloaddialog>",
       L"Invalid stall_timeout value: 1.5"},
      {L"<downloaddialog><download sourceurl=\"u\" min_rate=\"-1\"/></downloaddialog>", L"Invalid min_rate value: -1"},
      {L"<downloaddialog><download sourceurl=\"u\" retries=\"many\"/></downloaddialog>",
       L"Invalid retries value: many"},
      {L"<downloaddialog><download sourceurl=\"u\" retry_delay=\"1234567890\"/></downloaddialog>",
       L"Invalid retry_delay value: 1234567890"},
  };
  for (const Case& c : cases) {
    // Puts the document into the output of a failing check, since all cases share the same line.
    SCOPED_TRACE(WideToAnsi(c.xml));
    EXPECT_EQ(ErrorOf([&] { LoadOwnedDialog(c.xml); }), c.message);
  }
  // Without a node there is no name to report, so the message lacks the "got" part of the first
  // case above.
  DownloadDialog dialog(L"owner");
  EXPECT_EQ(ErrorOf([&] { dialog.Load(nullptr); }), L"Expected 'downloaddialog' node");
}

TEST_F(DownloadTest, DestinationFileName) {
  struct Case {
    std::wstring attributes;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"sourceurl=\"http://h/x/a.exe\" destinationfilename=\"b.exe\"", L"C:\\dest\\b.exe"},
      {L"sourceurl=\"http://h/x/a.exe?v=1\"", L"C:\\dest\\a.exe"},
      {L"sourceurl=\"http://h/x/a.exe#1\"", L"C:\\dest\\a.exe"},
      {L"sourceurl=\"http://h/get/a.exe?v=1/2#3\"", L"C:\\dest\\a.exe"},
      {L"sourceurl=\"\\\\server\\share\\c.msi\"", L"C:\\dest\\c.msi"},
      {L"sourceurl=\"plain.exe\"", L"C:\\dest\\plain.exe"},
      // Without a URL the name comes from the source path; with one, from the URL.
      {L"sourcepath=\"C:\\src\\d.exe\"", L"C:\\dest\\d.exe"},
      {L"sourcepath=\"C:\\src\\d.exe\" sourceurl=\"http://h/e.exe\"", L"C:\\dest\\e.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.attributes));
    // The destination folder need not exist: only the name is worked out here, nothing is fetched.
    auto dialog = LoadDialog(Download(c.attributes + L" destinationpath=\"C:\\dest\""));
    EXPECT_EQ(dialog->files[0]->GetDestinationFileName(), c.expected);
  }
  // A source that names no file cannot name the destination.
  auto dialog =
      LoadDialog(Download(L"componentname=\"Dir\" sourceurl=\"http://h/x/?v=1\" destinationpath=\"C:\\dest\""));
  EXPECT_EQ(ErrorOf([&] { dialog->IsRequired(); }),
            L"Download 'Dir': no file name in 'http://h/x/?v=1', set destinationfilename");
}

// The texts are expanded when the dialog is prepared, on the owner's thread, and again
// at the next preparation; a text that cannot be expanded fails where it is used.
TEST_F(DownloadTest, TextsAreExpandedWhenPrepared) {
  // Must be set before LoadDialog, which prepares the dialog and thereby replaces [dir] with the
  // value of this moment.
  Session().control_values[L"dir"] = L"C:\\first";
  auto dialog = LoadDialog(Download(L"componentname=\"#NOPE\" sourceurl=\"http://h/a.exe\" destinationpath=\"[dir]\""));
  // Changed after the preparation, so the first check still sees C:\first. This way a run on the
  // worker does not depend on values that change meanwhile.
  Session().control_values[L"dir"] = L"C:\\second";
  EXPECT_EQ(dialog->files[0]->GetDestinationFileName(), L"C:\\first\\a.exe");
  // Expands from the raw text again. If the first preparation had overwritten the attribute, [dir]
  // would be gone and the second value could not show up.
  dialog->Prepare();
  EXPECT_EQ(dialog->files[0]->GetDestinationFileName(), L"C:\\second\\a.exe");
  // Only the name is broken: the decision stands, the transfer fails before it starts.
  EXPECT_TRUE(dialog->IsRequired());
  EXPECT_EQ(Run(*dialog, nullptr), L"Invalid variable #NOPE in '#NOPE'");
  EXPECT_FALSE(FileExists(L"C:\\second\\a.exe.tmp"));

  DownloadDialog unprepared(L"owner");
  // Put into the list directly, without Load or Prepare. Using such an entry has to fail with its
  // name rather than work with empty texts.
  unprepared.files.push_back(std::make_shared<DownloadFile>());
  unprepared.files[0]->componentname = L"Late";
  EXPECT_EQ(ErrorOf([&] { unprepared.IsRequired(); }), L"Download 'Late' was not prepared");
}

// Compares the decision with a table of switches, sources and destination states. Nothing is run,
// so the server is not asked for the file.
TEST_F(DownloadTest, CopyAndDownloadDecisions) {
  WriteWholeFile(Path(L"source.bin"), ByteBuffer{1, 2, 3});
  CreateDirectories(Path(L"source-folder"));
  struct Case {
    const wchar_t* name;
    std::wstring attributes;
    bool destination_exists;
    bool copy;
    bool download;
  };
  const std::wstring source = L"sourcepath=\"" + Path(L"source.bin") + L"\" ";
  const std::wstring url = L"sourceurl=\"" + ServerUrl(L"big.bin") + L"\" ";
  // With alwaysdownload absent, which counts as true, only the URL matters: an existing sourcepath
  // is ignored, and without a URL there is nothing to do. With "False" the order is: an existing
  // destination ends it, then an existing source file is copied, then the URL is downloaded. A
  // folder at sourcepath does not count as a source file.
  const Case cases[] = {
      {L"alwaysdownload absent: download over an existing file", source + url, true, false, true},
      {L"alwaysdownload absent, no URL: nothing", source, false, false, false},
      {L"not always, destination exists: nothing", source + url + L"alwaysdownload=\"False\"", true, false, false},
      {L"not always, source exists: copy", source + url + L"alwaysdownload=\"False\"", false, true, false},
      {L"not always, source missing: download",
       L"sourcepath=\"" + Path(L"missing.bin") + L"\" " + url + L"alwaysdownload=\"False\"", false, false, true},
      {L"not always, source is a folder: download",
       L"sourcepath=\"" + Path(L"source-folder") + L"\" " + url + L"alwaysdownload=\"False\"", false, false, true},
      {L"not always, no URL, source missing: nothing",
       L"sourcepath=\"" + Path(L"missing.bin") + L"\" alwaysdownload=\"False\"", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.name));
    const std::wstring destination = Path(L"out\\dest.bin");
    // Removed for every case, so a destination written for one does not decide the next.
    DeleteDirectory(Path(L"out"), kDeleteAll);
    if (c.destination_exists) {
      CreateDirectories(Path(L"out"));
      WriteWholeFile(destination, ByteBuffer{9});
    }
    auto dialog = LoadDialog(
        Download(c.attributes + L" destinationpath=\"" + Path(L"out") + L"\" destinationfilename=\"dest.bin\""));
    // At most one of the two flags is set in a case, and neither means nothing to fetch. The
    // dialog is required exactly when its one file has something to fetch.
    EXPECT_EQ(dialog->files[0]->RequiredFetch(), c.copy ? FetchCopy : c.download ? FetchDownload : FetchNothing);
    EXPECT_EQ(dialog->IsRequired(), c.copy || c.download);
  }
}

// Covers the path of a plain download: decision, folder creation, notifications, progress numbers,
// the final name and the log lines.
TEST_F(DownloadTest, LargeDownloadArrivesWholeWithProgressInOrder) {
  const std::wstring url = ServerUrl(L"big.bin");
  // The lines name the folder that was used, not the text that named it.
  SetEnvironmentVariableW(L"CORVANE_DOWNLOAD_TEST", folder_.c_str());
  // The variable is set before this line because LoadDialog prepares the dialog, which is when
  // %CORVANE_DOWNLOAD_TEST% is expanded.
  auto dialog = LoadDialog(Download(L"componentname=\"Big\" sourceurl=\"" + url +
                                    L"\" destinationpath=\"%CORVANE_DOWNLOAD_TEST%\\new\\folder\""));
  // The window asks before the run, and the run asks again.
  EXPECT_TRUE(dialog->IsRequired());
  RecordingCallback callback;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Run(*dialog, &callback), L"");
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // Removed once the run is over, since the environment belongs to the process and would carry
  // over into later tests.
  SetEnvironmentVariableW(L"CORVANE_DOWNLOAD_TEST", nullptr);
  const std::wstring destination = Path(L"new\\folder\\big.bin");
  ASSERT_TRUE(FileExists(destination));
  EXPECT_TRUE(SameContent(destination, TestDataPath(L"http/big.bin")));
  // The transfer writes to the name with .tmp added, so a leftover here would mean the file was
  // not moved to its final name.
  EXPECT_FALSE(FileExists(destination + L".tmp"));

  EXPECT_EQ(callback.Stages(), (std::vector<std::wstring>{L"downloading " + url, L"connecting " + url,
                                                          L"sending " + url, L"progress", L"complete"}));
  const uint32_t size = FileSize(destination);
  // Reports by time alone: at most one per 100 ms and the last (there used to be one per
  // 1% of the file, each for the window to draw).
  ASSERT_GE(callback.progress.size(), 1u);
  // The allowance comes from the measured time: a run of 350 ms may make 350 / 100 = 3 timed
  // reports and the last one, 4 in all. A fixed number would depend on the speed of the machine.
  EXPECT_LE(callback.progress.size(), static_cast<size_t>(elapsed.count() / 100 + 1));
  // Starting at 0 with a strict comparison means that a download's first report already has bytes
  // in it, unlike a copy, which begins with a report of 0.
  uint32_t previous = 0;
  for (const auto& report : callback.progress) {
    EXPECT_GT(report.current, previous);
    EXPECT_EQ(report.total, size);
    previous = report.current;
  }
  EXPECT_EQ(callback.progress.back().current, size);
  // big.bin has 5243003 bytes; divided by 1048576 that is just over 5, shown as 5.0MB.
  EXPECT_EQ(callback.progress.back().text, L"Big (5.0MB of 5.0MB)");

  // The decision is made twice, by IsRequired above and by the run, but the same line must appear
  // in the log only once.
  EXPECT_EQ(TimesLogged(L"Destination '" + destination + L"', exists=False, copy=False, download=True"), 1u);
  EXPECT_TRUE(Logged(L"Downloading 'Big', source='" + url + L"', destination='" + Path(L"new\\folder") + L"', full='" +
                     destination + L"', always download=True"));
  // Neither "new" nor "new\folder" existed, so the missing parents are created along with the
  // folder.
  EXPECT_TRUE(Logged(L"Creating directory '" + Path(L"new\\folder") + L"'"));
  EXPECT_TRUE(Logged(L"Download 'Big', size=5.0MB: OK"));
}

// The cabinets' rule for names: a device name counted as an existing destination (and
// the component ran), or failed deleting "CON.tmp"; a name beginning with dots stays as
// written.
TEST_F(DownloadTest, DestinationNamesFollowTheCabinetsRule) {
  struct Case {
    std::wstring attributes;
    std::wstring name;
    std::wstring reason;
  };
  // Device names are recognised in any case and with an extension, as in nul.txt. The parts of a
  // path are checked one by one, so sub\COM1.log is refused because of COM1.log, and a name taken
  // from a URL follows the same rule, as prn shows. The message quotes the full name and then the
  // reason.
  const Case cases[] = {
      {L"destinationfilename=\"nul.txt\"", L"nul.txt", L"'nul.txt' is a device name"},
      {L"destinationfilename=\"AUX\"", L"AUX", L"'AUX' is a device name"},
      {L"destinationfilename=\"CON\"", L"CON", L"'CON' is a device name"},
      {L"destinationfilename=\"sub\\COM1.log\"", L"sub\\COM1.log", L"'COM1.log' is a device name"},
      {L"sourceurl=\"http://h/get/prn\"", L"prn", L"'prn' is a device name"},
      {L"destinationfilename=\"..\\up.exe\"", L"..\\up.exe", L"'..' leaves the folder"},
      {L"destinationfilename=\"C:\\elsewhere.exe\"", L"C:\\elsewhere.exe", L"':' names a drive or a stream"},
      {L"destinationfilename=\"\\root.exe\"", L"\\root.exe", L"it starts at a root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.attributes));
    // A URL is added only to the cases without one, because a second sourceurl in the same element
    // would be invalid XML.
    const std::wstring url =
        c.attributes.find(L"sourceurl") == std::wstring::npos ? L"sourceurl=\"http://h/a.exe\" " : L"";
    auto dialog = LoadDialog(Download(L"componentname=\"N\" " + url + c.attributes +
                                      L" alwaysdownload=\"false\" destinationpath=\"" + Path(L"out") + L"\""));
    // Refused while deciding, before any transfer, so a window that asks first learns of it there.
    EXPECT_EQ(ErrorOf([&] { dialog->IsRequired(); }),
              L"Download 'N': invalid destination file name '" + c.name + L"': " + c.reason);
  }
  auto dialog =
      LoadDialog(UrlDownload(L"Dots", ServerUrl(L"big.bin"), Path(L"out\\sub"), L"destinationfilename=\"..foo.txt\""));
  // "..foo.txt" begins with dots but is not the part "..", so it stays inside the folder and is an
  // ordinary name.
  EXPECT_EQ(Run(*dialog, nullptr), L"");
  EXPECT_TRUE(SameContent(Path(L"out\\sub\\..foo.txt"), TestDataPath(L"http/big.bin")));
}

TEST_F(DownloadTest, ExistingDestinationWithoutAlwaysDownloadDoesNothing) {
  const std::wstring destination = Path(L"big.bin");
  // Two bytes that differ from the server's file, so any overwriting would show in the content
  // check below.
  WriteWholeFile(destination, ByteBuffer{7, 7});
  auto dialog = LoadDialog(Download(L"componentname=\"Big\" sourceurl=\"" + ServerUrl(L"big.bin") +
                                    L"\" alwaysdownload=\"false\" destinationpath=\"" + folder_ + L"\""));
  EXPECT_FALSE(dialog->IsRequired());
  RecordingCallback callback;
  EXPECT_EQ(Run(*dialog, &callback), L"");
  // A file that needs nothing sends no notification, not even "complete".
  EXPECT_TRUE(callback.Stages().empty());
  EXPECT_EQ(ReadWholeFile(destination), (ByteBuffer{7, 7}));
  // Once, although IsRequired and the run both reach this decision.
  EXPECT_EQ(TimesLogged(L"Destination '" + destination + L"', exists=True, copy=False, download=False"), 1u);
}

TEST_F(DownloadTest, CopyFromSourcePathWinsOverTheUrl) {
  const std::wstring source = Path(L"source.bin");
  // 3000 bytes are 3000 / 1024 = 2.93 KB, which the progress text and the log show as 2.9KB.
  WriteWholeFile(source, ByteBuffer(3000, 0x5a));
  const std::wstring url = ServerUrl(L"big.bin");
  auto dialog = LoadDialog(Download(L"componentname=\"Local\" sourcepath=\"" + source + L"\" sourceurl=\"" + url +
                                    L"\" alwaysdownload=\"False\" destinationpath=\"" + Path(L"out") + L"\""));
  RecordingCallback callback;
  EXPECT_EQ(Run(*dialog, &callback), L"");
  // The bytes come from source.bin but the name from the URL, because a URL, when present, names
  // the destination even for a copy.
  const std::wstring destination = Path(L"out\\big.bin");
  EXPECT_TRUE(SameContent(destination, source));
  EXPECT_EQ(callback.Stages(), (std::vector<std::wstring>{L"copying " + source, L"progress", L"complete"}));
  // A copy reports exactly twice, 0 and then the full size, whatever the file's length.
  // CancelIsNoticedBeforeEachFile builds on the second report.
  ASSERT_EQ(callback.progress.size(), 2u);
  EXPECT_EQ(callback.progress[0].current, 0u);
  EXPECT_EQ(callback.progress[1].current, 3000u);
  EXPECT_EQ(callback.progress[1].total, 3000u);
  EXPECT_EQ(callback.progress[1].text, L"Local (2.9KB)");
  EXPECT_TRUE(Logged(L"Copying 'Local', source='" + source + L"', destination='" + Path(L"out") + L"', full='" +
                     destination + L"', always download=False, destination exists=False"));
  EXPECT_TRUE(Logged(L"Copy 'Local', size=2.9KB: OK"));
}

// A copy is written under the temporary name too, so a left-over one (a copy cut short
// by a killed run) is deleted first and never taken for the file.
TEST_F(DownloadTest, CopyReplacesALeftOverTemporaryFile) {
  const std::wstring source = Path(L"source.bin");
  WriteWholeFile(source, ByteBuffer(3000, 0x5a));
  const std::wstring destination = Path(L"out\\copy.bin");
  CreateDirectories(Path(L"out"));
  // Shorter than the source and with other bytes, so appending to it or keeping any of it would
  // fail the comparison below.
  WriteWholeFile(destination + L".tmp", ByteBuffer(10, 1));
  auto dialog = LoadDialog(Download(L"componentname=\"Local\" sourcepath=\"" + source +
                                    L"\" alwaysdownload=\"False\" destinationpath=\"" + Path(L"out") +
                                    L"\" destinationfilename=\"copy.bin\""));
  EXPECT_EQ(Run(*dialog, nullptr), L"");
  EXPECT_TRUE(SameContent(destination, source));
  EXPECT_FALSE(FileExists(destination + L".tmp"));
  EXPECT_TRUE(Logged(L"Deleting '" + destination + L".tmp'."));
}

TEST_F(DownloadTest, LeftOverTemporaryFileIsDeletedAndCacheClearingOnlyLogs) {
  const std::wstring url = ServerUrl(L"big.bin");
  const std::wstring destination = Path(L"big.bin");
  // Leftovers of an earlier run are not resumed: resuming continues only what a previous try of
  // the same run received. Ten foreign bytes at the start would spoil the content check.
  WriteWholeFile(destination + L".tmp", ByteBuffer(10, 1));
  auto dialog = LoadDialog(Download(L"componentname=\"Big\" clear_cache=\"true\" sourceurl=\"" + url +
                                    L"\" destinationpath=\"" + folder_ + L"\""));
  // Without a callback, as a reference configuration runs it.
  dialog->Exec();
  EXPECT_TRUE(SameContent(destination, TestDataPath(L"http/big.bin")));
  EXPECT_FALSE(FileExists(destination + L".tmp"));
  EXPECT_TRUE(Logged(L"Deleting '" + destination + L".tmp'."));
  // Clearing the cache leaves a log line naming the URL and does not disturb the download.
  EXPECT_TRUE(Logged(L"Deleting cache entry for '" + url + L"'."));
}

TEST_F(DownloadTest, FailedTransfersLeaveNoDestinationAndStopTheRun) {
  struct Case {
    std::wstring path;
    std::wstring attributes;
    std::wstring reason;
  };
  // The root with its closing slash, from which the expected redirect targets are put together.
  const std::wstring server = ServerUrl(L"");
  // Ten redirects are followed and the eleventh is an error. From redirect/a the targets alternate
  // b, a, b, so the eleventh is b; chain/11 would reach big.bin with its eleventh, while chain/10
  // succeeds in UnusualWholeRepliesArrive. The "huge" reply announces 4294967306 bytes, which is
  // 2^32 + 10: counted in 32 bits it would wrap to 10 and the ten bytes received would pass for
  // the whole file.
  const Case cases[] = {
      {L"404", L"", L": HTTP status 404 Not Found"},
      {L"500", L"", L": HTTP status 500 Internal Server Error"},
      {L"dropped", L"", L": received 100000 of 1000000 bytes"},
      // Replies that used to hang the run or end it with a truncated file and exit 0.
      {L"redirect/self", L"", L": more than 10 redirects, the last to \"" + server + L"redirect/self\""},
      {L"redirect/a", L"", L": more than 10 redirects, the last to \"" + server + L"redirect/b\""},
      {L"redirect/chain/11", L"", L": more than 10 redirects, the last to \"" + server + L"big.bin\""},
      {L"redirect/file", L"",
       L": redirect to \"file:///C:/windows/win.ini\" refused, only http and https are followed"},
      {L"stall", L"stall_timeout=\"1\"", L": nothing received for 1 second"},
      {L"stall/headers", L"stall_timeout=\"2\"", L": nothing received for 2 seconds"},
      {L"chunked/cut", L"", L": the chunked reply ended before its last chunk"},
      {L"huge", L"", L": received 10 of 4294967306 bytes"},
      {L"not-http", L"", L": the reply is not HTTP (no status line and header fields)"},
      // Bodies that used to be saved as the file.
      {L"partial", L"",
       L": a part of the file that was not asked for (HTTP status 206, Content-Range \"bytes 0-9/100\")"},
      {L"gzip", L"", L": the reply is encoded (Content-Encoding \"gzip\"), which was not asked for"},
      {L"overlong", L"", L": received more than the 5 bytes announced"},
      {L"no-content", L"", L": the server sent no content (HTTP status 204 No Content)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.path));
    const std::wstring url = ServerUrl(c.path);
    // Slashes would make nested folders, so redirect/chain/11 becomes the single folder name
    // out-redirect-chain-11.
    const std::wstring out = Path(L"out-" + ReplaceAll(c.path, L"/", L"-"));
    // One try: the messages are the subject here, retrying has tests of its own.
    auto dialog =
        LoadDialog(UrlDownload(L"Bad", url, out, L"destinationfilename=\"file.bin\" retries=\"0\" " + c.attributes) +
                   UrlDownload(L"Next", ServerUrl(L"big.bin"), out));
    RecordingCallback callback;
    const auto started = std::chrono::steady_clock::now();
    const std::wstring message = Run(*dialog, &callback);
    // The message names the temporary file, which is what the transfer was writing, not the final
    // destination.
    const std::wstring context = L"Error downloading \"" + url + L"\" to \"" + out + L"\\file.bin.tmp\"";
    EXPECT_EQ(message, context + c.reason);
    // Tells a prompt failure from a hang; without a stall_timeout of its own a silent reply would
    // take the default 60 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // A failure gives -1, a cancellation noticed between files gives -2, as
    // CancelIsNoticedBeforeEachFile shows.
    EXPECT_EQ(dialog->result(), -1);
    EXPECT_FALSE(FileExists(out + L"\\file.bin"));
    // big.bin belongs to the second entry, which could be downloaded without trouble. Its absence
    // shows that the first failure ends the run.
    EXPECT_FALSE(FileExists(out + L"\\big.bin"));
    std::vector<std::wstring> stages = callback.Stages();
    ASSERT_FALSE(stages.empty());
    // The callback gets the same text that End throws, so the window and the caller show one
    // message.
    EXPECT_EQ(stages.back(), L"error " + message);
    EXPECT_FALSE(Logged(L"Download 'Bad', size=0 bytes: OK"));
  }
}

TEST_F(DownloadTest, UnusualWholeRepliesArrive) {
  struct Case {
    std::wstring path;
    uint32_t size;
  };
  // The counterpart of the failing replies: unusual forms that still deliver a whole file. The
  // redirect chain ends at big.bin, whose size is 5 * 1024 * 1024 + 123 = 5243003 bytes.
  const Case cases[] = {
      {L"chunked/whole", 8000},
      {L"chunked/whole-close", 8000},
      {L"redirect/chain/10", 5 * 1024 * 1024 + 123},  // ten redirects are followed
      {L"empty", 0},                                  // an empty body is a file too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.path));
    const std::wstring out = Path(L"out-" + ReplaceAll(c.path, L"/", L"-"));
    auto dialog = LoadDialog(UrlDownload(L"Odd", ServerUrl(c.path), out, L"destinationfilename=\"file.bin\""));
    RecordingCallback callback;
    EXPECT_EQ(Run(*dialog, &callback), L"");
    // Checked before the size, because for the "empty" case the point is that a file of 0 bytes is
    // really created.
    ASSERT_TRUE(FileExists(out + L"\\file.bin"));
    EXPECT_EQ(FileSize(out + L"\\file.bin"), c.size);
    EXPECT_EQ(callback.Stages().back(), L"complete");
  }
}

TEST_F(DownloadTest, SlowServerIsReportedAsBytesArriveButNotPerRead) {
  // 256 bytes every 2 ms: hundreds of reads a second, and at most ten reports.
  auto dialog = LoadDialog(UrlDownload(L"Trickle", ServerUrl(L"trickle"), folder_));
  RecordingCallback callback;
  dialog->SetCallback(&callback);
  const auto started = std::chrono::steady_clock::now();
  dialog->Start();
  // Long enough for reports at 100 ms intervals to add up: about 15 are possible, and the test
  // asks for at least 5 to allow for a busy machine.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  callback.cancelled = true;
  const std::wstring message = End(*dialog);
  // Only the beginning is compared, since the rest of the message depends on how far the transfer
  // had come.
  EXPECT_EQ(message.find(L"0x80004004 - Error downloading"), 0u) << WideToAnsi(message);
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // After the pause of 1500 ms this leaves another 1500 ms for the cancellation to end the run.
  EXPECT_LT(elapsed.count(), 3000);
  EXPECT_GE(callback.progress_reports, 5);
  // Tied to the measured time like the check in the large download: 1600 ms allow 16 + 2 = 18
  // reports, far fewer than the reads made in that time.
  EXPECT_LE(callback.progress_reports, elapsed.count() / 100 + 2);
}

// A key of this run for the server's per-key replies (/flaky, /busy): the server keeps
// counting for as long as it lives.
std::wstring RunKey(const std::wstring& name) { return name + L"-" + NumberText(GetTickCount64()); }

// The Range headers of the requests the server had for |key|, "-" for none.
std::vector<std::wstring> RequestsFor(const std::wstring& key) {
  // The server keeps one file per key with a line for each request, so the key must have been used
  // before this is called.
  const ByteBuffer data = ReadWholeFile(TestDataPath(L"http/requests/" + key + L".txt"));
  std::vector<std::wstring> lines = Split(AnsiToWide(std::string(data.begin(), data.end())), L"\n");
  // The file ends with a line end, so the split leaves an empty last piece: "-\nbytes=1000000-\n"
  // gives "-", "bytes=1000000-" and "". That piece is no request and is dropped.
  lines.pop_back();
  return lines;
}

// A connection that drops after 1,000,000 bytes on the first two requests: the file is
// tried again and arrives whole, resumed where the server allows it.
TEST_F(DownloadTest, DroppedConnectionsAreTriedAgainAndResumed) {
  struct Case {
    std::wstring mode;
    std::vector<std::wstring> requests;
    std::vector<std::wstring> resumed;  // where the log says tries went on from
  };
  // 1000000 / 1024 is 976.6KB and 2000000 / 1048576 is 1.9MB. In "resume" the second drop comes
  // after another million bytes, so the third request starts at 2000000. In "norange" the second
  // try begins again from zero and drops at the same place, so the third asks from 1000000 once
  // more. In "badrange" the second and third requests belong to one try, so three requests make
  // only two tries.
  const Case cases[] = {
      // The rest with If-Range, twice.
      {L"resume", {L"-", L"bytes=1000000-", L"bytes=2000000-"}, {L"976.6KB", L"1.9MB"}},
      // A server that answers the whole file again: each try starts from zero.
      {L"norange", {L"-", L"bytes=1000000-", L"bytes=1000000-"}, {L"976.6KB", L"976.6KB"}},
      // Another part than the rest: the same try asks for the whole file.
      {L"badrange", {L"-", L"bytes=1000000-", L"-"}, {L"976.6KB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.mode));
    // A new key for each mode, so the server's count of dropped connections starts at zero here.
    const std::wstring key = RunKey(c.mode);
    const std::wstring url = ServerUrl(L"flaky/" + c.mode + L"/" + key);
    const std::wstring out = Path(L"out-" + c.mode);
    // A retry_delay of 0 keeps the test quick; retries stays at its default of 3, which makes 4
    // tries in all.
    auto dialog = LoadDialog(UrlDownload(L"Flaky", url, out, L"destinationfilename=\"big.bin\" retry_delay=\"0\""));
    RecordingCallback callback;
    EXPECT_EQ(Run(*dialog, &callback), L"");
    EXPECT_TRUE(SameContent(out + L"\\big.bin", TestDataPath(L"http/big.bin")));
    EXPECT_EQ(RequestsFor(key), c.requests);
    const std::wstring context = L"Error downloading \"" + url + L"\" to \"" + out + L"\\big.bin.tmp\": ";
    // The number in "of 4" counts the first try as well, and the line carries the full error that
    // ended the try before it.
    EXPECT_TRUE(
        Logged(L"Download 'Flaky': try 2 of 4 in 0 s after: " + context + L"received 1000000 of 5243003 bytes"));
    bool resumed_shown = false;
    for (const std::wstring& at : c.resumed) {
      EXPECT_TRUE(Logged(L"Download 'Flaky': resuming at " + at)) << WideToAnsi(at);
    }
    // The window is told of each pause, and which try it sees and where it went on from.
    bool pause_shown = false;
    // Pauses and resumed tries reach the window as the text of ordinary progress reports, so they
    // are looked for there and not among the stages.
    for (const auto& report : callback.progress) {
      pause_shown = pause_shown || report.text == L"Flaky (try 2 of 4 in 0 s)";
      resumed_shown = resumed_shown || report.text.find(L", try 2 of 4, resumed at 976.6KB)") != std::wstring::npos;
    }
    EXPECT_TRUE(pause_shown);
    EXPECT_TRUE(resumed_shown);
    // The last report still names the try that finished: one more than the resumptions, so try 3
    // for "resume" and "norange" and try 2 for "badrange". The offset is the one of the last
    // resumption, 1.9MB for "resume" and 976.6KB for the others.
    EXPECT_EQ(callback.progress.back().text,
              L"Flaky (5.0MB of 5.0MB, try " + NumberText(static_cast<unsigned>(c.resumed.size() + 1)) + L" of 4" +
                  (c.mode == L"badrange" ? L", resumed at 976.6KB)" : L", resumed at " + c.resumed.back() + L")"));
  }
}

// What another try cannot mend fails at once, whatever `retries` says.
TEST_F(DownloadTest, LastingFailuresAreNotTriedAgain) {
  // A missing page, a refused redirect, an unrequested part and a reply without content would come
  // out the same next time. retries is left at its default, so trying again would be possible if
  // the failure allowed it.
  const std::wstring cases[] = {L"404", L"redirect/file", L"partial", L"no-content"};
  for (const std::wstring& path : cases) {
    SCOPED_TRACE(WideToAnsi(path));
    auto dialog = LoadDialog(UrlDownload(L"Once", ServerUrl(path), folder_, L"destinationfilename=\"once.bin\""));
    EXPECT_NE(Run(*dialog, nullptr), L"");
  }
  // A whole file with another digest, the same.
  auto checked =
      LoadDialog(UrlDownload(L"Once", ServerUrl(L"big.bin"), folder_, L"sha256=\"" + std::wstring(64, L'0') + L"\""));
  EXPECT_NE(Run(*checked, nullptr), L"");
  // A line announcing another try contains "': try ". All runs of this test share one log, so this
  // one loop covers the four replies and the digest mismatch.
  for (const std::wstring& line : LogLines()) EXPECT_EQ(line.find(L"': try "), std::wstring::npos) << WideToAnsi(line);
}

TEST_F(DownloadTest, TriesEndWithTheLastErrorAndPausesDouble) {
  const std::wstring key = RunKey(L"always");
  const std::wstring url = ServerUrl(L"flaky/always/" + key);
  auto dialog = LoadDialog(
      UrlDownload(L"Never", url, folder_, L"destinationfilename=\"never.bin\" retries=\"2\" retry_delay=\"1\""));
  const auto started = std::chrono::steady_clock::now();
  const std::wstring message = Run(*dialog, nullptr);
  const std::wstring context = L"Error downloading \"" + url + L"\" to \"" + Path(L"never.bin.tmp") + L"\": ";
  // Each try went on from what the last left, so the last ends at 3,000,000.
  EXPECT_EQ(message, context + L"received 3000000 of 5243003 bytes");
  // The pauses take 1 + 2 = 3 seconds, which leaves 5 for the three transfers. A further pause of
  // 4 seconds would show.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
  // retries="2" means 3 tries. The pause starts at retry_delay and doubles, 1 s and then 2 s,
  // while the received count grows by a million with each resumed try.
  EXPECT_TRUE(Logged(L"Download 'Never': try 2 of 3 in 1 s after: " + context + L"received 1000000 of 5243003 bytes"));
  EXPECT_TRUE(Logged(L"Download 'Never': try 3 of 3 in 2 s after: " + context + L"received 2000000 of 5243003 bytes"));
  // One request for each try and none after the last.
  EXPECT_EQ(RequestsFor(key).size(), 3u);
  EXPECT_FALSE(FileExists(Path(L"never.bin")));
}

// A busy server's Retry-After is waited for instead of retry_delay.
TEST_F(DownloadTest, RetryAfterOfABusyServerIsHonoured) {
  const std::wstring key = RunKey(L"busy");
  const std::wstring url = ServerUrl(L"busy/" + key);
  // A retry_delay of 30 seconds is far beyond the 10 seconds allowed below, so the test can pass
  // only if the server's shorter wait is used.
  auto dialog = LoadDialog(UrlDownload(L"Busy", url, folder_, L"destinationfilename=\"busy.bin\" retry_delay=\"30\""));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Run(*dialog, nullptr), L"");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(SameContent(Path(L"busy.bin"), TestDataPath(L"http/big.bin")));
  // The 1 s is the server's figure; the configured delay would have read "in 30 s".
  EXPECT_TRUE(Logged(L"Download 'Busy': try 2 of 4 in 1 s after: Error downloading \"" + url + L"\" to \"" +
                     Path(L"busy.bin.tmp") + L"\": HTTP status 503 Service Unavailable"));
}

TEST_F(DownloadTest, CancelEndsThePauseBeforeATryAtOnce) {
  const std::wstring url = ServerUrl(L"flaky/always/" + RunKey(L"cancel"));
  auto dialog = LoadDialog(UrlDownload(L"Wait", url, folder_, L"destinationfilename=\"wait.bin\" retry_delay=\"30\""));
  RecordingCallback callback;
  dialog->SetCallback(&callback);
  dialog->Start();
  // The log line is the sign that the worker has entered its pause, so the cancellation below
  // falls into it and not into the transfer. The loop gives up after 500 * 20 ms = 10 seconds
  // instead of hanging the test.
  for (int i = 0; i < 500 && !Logged(L"Download 'Wait': try 2 of 4 in 30 s after: Error downloading \"" + url +
                                     L"\" to \"" + Path(L"wait.bin.tmp") + L"\": received 1000000 of 5243003 bytes");
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto cancelled = std::chrono::steady_clock::now();
  callback.cancelled = true;
  const std::wstring message = End(*dialog);
  // The pause has nearly 30 seconds left at this point, so ending within one shows that it is
  // interrupted and not slept through.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(1));
  EXPECT_EQ(message.find(L"0x80004004 - Error downloading \"" + url), 0u) << WideToAnsi(message);
  EXPECT_FALSE(FileExists(Path(L"wait.bin")));
}

// The error's words and name, and its code once (it used to read "0x80072efd - ...: 0x80072efd").
TEST_F(DownloadTest, AServerThatIsDownIsSaidInWords) {
  // The test counts on nothing listening on port 1 of this machine, so the connection is refused.
  // With retries="0" the error comes back without pauses.
  const std::wstring url = L"http://127.0.0.1:1/setup.exe";
  auto dialog = LoadDialog(UrlDownload(L"Down", url, folder_, L"retries=\"0\""));
  const std::wstring message = Run(*dialog, nullptr);
  const std::wstring context = L"Error downloading \"" + url + L"\" to \"" + Path(L"setup.exe.tmp") + L"\": ";
  const std::wstring end = L" (ERROR_INTERNET_CANNOT_CONNECT, 12029)";
  // The words in between come from the system and may depend on its language, so only the start,
  // the end and the presence of something between them are checked. The assertion also keeps the
  // subtraction below from wrapping around on a short message.
  ASSERT_GT(message.size(), context.size() + end.size()) << WideToAnsi(message);
  EXPECT_EQ(message.substr(0, context.size()), context);
  EXPECT_EQ(message.substr(message.size() - end.size()), end);
  EXPECT_EQ(message.find(L"0x"), std::wstring::npos);
}

// The digest of the server's big.bin in lower case, the form in which digests are stored and shown
// in messages.
const std::wstring kBigSha256 = L"b157095b1071c477588acd24f995f5c3c00d64f967403b37ecbecd3014421791";
// 64 valid hex digits, so it passes loading and fails only when compared with a file.
const std::wstring kWrongSha256(64, L'0');

TEST_F(DownloadTest, Sha256IsReadInAnyCaseAndDescribed) {
  auto dialog = LoadDialog(Download(L"componentname=\"A\" sourceurl=\"u\" "
                                    L"sha256=\"B157095B1071c477588ACD24F995F5C3C00D64F967403B37ECBECD3014421791\"") +
                           Download(L"componentname=\"B\" sourceurl=\"u\" sha256=\"\""));
  // The mixed-case text is turned to lower case at loading, so later comparisons and messages need
  // to handle one form only.
  EXPECT_EQ(dialog->files[0]->sha256, kBigSha256);
  EXPECT_EQ(dialog->files[1]->sha256, L"");
  // An entry without a digest is described by its name alone.
  EXPECT_EQ(dialog->ToString(0), L" A, sha256=" + kBigSha256 + L"\n B\n");
}

TEST_F(DownloadTest, MatchingSha256IsLoggedAndTheFileIsPutInPlace) {
  const std::wstring source = Path(L"source.bin");
  WriteWholeFile(source, ByteBuffer(3000, 0x5a));
  // One download and one copy in the same dialog, since both have to go through the check; the
  // copy's digest is given in upper case.
  auto dialog = LoadDialog(UrlDownload(L"Big", ServerUrl(L"big.bin"), Path(L"out"), L"sha256=\"" + kBigSha256 + L"\"") +
                           Download(L"componentname=\"Local\" sourcepath=\"" + source +
                                    L"\" alwaysdownload=\"False\" destinationpath=\"" + Path(L"out") +
                                    L"\" destinationfilename=\"copy.bin\" "
                                    L"sha256=\"D8E82711038D0A16ECA81944C4F3F3EC4DE99D1C58498C5CBD223CAC0AEF865A\""));
  RecordingCallback callback;
  EXPECT_EQ(Run(*dialog, &callback), L"");
  EXPECT_TRUE(SameContent(Path(L"out\\big.bin"), TestDataPath(L"http/big.bin")));
  EXPECT_TRUE(SameContent(Path(L"out\\copy.bin"), source));
  EXPECT_EQ(callback.Stages().back(), L"complete");
  // The check names the .tmp file: it takes place before the file gets its final name, so an
  // unchecked file does not appear at the destination.
  EXPECT_TRUE(Logged(L"-- SHA-256 of \"" + Path(L"out\\big.bin.tmp") + L"\" verified"));
  EXPECT_TRUE(Logged(L"-- SHA-256 of \"" + Path(L"out\\copy.bin.tmp") + L"\" verified"));
  EXPECT_TRUE(Logged(L"Download 'Big', size=5.0MB: OK"));
}

TEST_F(DownloadTest, MismatchedSha256FailsAndLeavesNoFile) {
  const std::wstring source = Path(L"source.bin");
  WriteWholeFile(source, ByteBuffer(3000, 0x5a));
  struct Case {
    const wchar_t* name;
    std::wstring attributes;
    std::wstring checked;
    std::wstring actual;
  };
  const std::wstring out = Path(L"out");
  // Both ways of fetching are checked at the same point, on the temporary file, and the message
  // states the digest found next to the one expected.
  const Case cases[] = {
      {L"download", L"sourceurl=\"" + ServerUrl(L"big.bin") + L"\"", out + L"\\file.bin.tmp", kBigSha256},
      {L"copy", L"sourcepath=\"" + source + L"\" alwaysdownload=\"False\"", out + L"\\file.bin.tmp",
       L"d8e82711038d0a16eca81944c4f3f3ec4de99d1c58498c5cbd223cac0aef865a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.name));
    // Each case starts without the folder, so the files looked for at the end can only come from
    // its own run.
    DeleteDirectory(out, kDeleteAll);
    auto dialog = LoadDialog(Download(L"componentname=\"Bad\" " + c.attributes + L" destinationpath=\"" + out +
                                      L"\" destinationfilename=\"file.bin\" sha256=\"" + kWrongSha256 + L"\""));
    RecordingCallback callback;
    const std::wstring message = Run(*dialog, &callback);
    EXPECT_EQ(message, L"SHA-256 of \"" + c.checked + L"\" is " + c.actual + L", expected " + kWrongSha256);
    EXPECT_EQ(dialog->result(), -1);
    EXPECT_EQ(callback.Stages().back(), L"error " + message);
    EXPECT_FALSE(FileExists(out + L"\\file.bin"));
    // The temporary file is deleted as well, so the rejected bytes are left under neither name.
    EXPECT_FALSE(FileExists(out + L"\\file.bin.tmp"));
    EXPECT_FALSE(Logged(L"-- SHA-256 of \"" + c.checked + L"\" verified"));
  }
}

// With sha256 an existing destination counts as fetched only when it matches: anything
// else is removed and fetched again, and what is fetched must match in turn.
TEST_F(DownloadTest, ExistingDestinationIsCheckedAgainstSha256) {
  const std::wstring source = Path(L"source.bin");
  WriteWholeFile(source, ByteBuffer(3000, 0x5a));
  const std::wstring source_sha256 = L"d8e82711038d0a16eca81944c4f3f3ec4de99d1c58498c5cbd223cac0aef865a";
  const std::wstring url = L"sourceurl=\"" + ServerUrl(L"big.bin") + L"\"";
  const std::wstring big = TestDataPath(L"http/big.bin");
  struct Case {
    const wchar_t* name;
    std::wstring attributes;
    bool tampered;
    std::wstring sha256;
    std::wstring error;
    std::wstring content;  // the file the destination ends up equal to; empty: none
  };
  const std::wstring out = Path(L"out");
  // In all cases the destination exists and alwaysdownload is false, which without a digest would
  // mean nothing to do. Only the first file matches its digest and stays. The last case is fetched
  // again, fails the same check on the temporary file and ends with no destination at all.
  const Case cases[] = {
      {L"matching file stays", url, false, kBigSha256, L"", big},
      {L"tampered file is downloaded again", url, true, kBigSha256, L"", big},
      {L"tampered file is copied again", L"sourcepath=\"" + source + L"\"", true, source_sha256, L"", source},
      {L"a second mismatch fails", url, true, kWrongSha256,
       L"SHA-256 of \"" + out + L"\\file.bin.tmp\" is " + kBigSha256 + L", expected " + kWrongSha256, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.name));
    DeleteDirectory(out, kDeleteAll);
    CreateDirectories(out);
    const std::wstring destination = out + L"\\file.bin";
    // The two bytes 7, 7 stand for an altered file; the other branch places an exact copy of
    // big.bin.
    if (c.tampered) {
      WriteWholeFile(destination, ByteBuffer{7, 7});
    } else {
      FileCopy(big, destination);
    }
    auto dialog = LoadDialog(Download(L"componentname=\"F\" " + c.attributes + L" alwaysdownload=\"false\" " +
                                      L"destinationpath=\"" + out + L"\" destinationfilename=\"file.bin\" sha256=\"" +
                                      c.sha256 + L"\""));
    // The digest already counts when the window asks: a file that does not match makes the dialog
    // required, a matching one does not.
    EXPECT_EQ(dialog->IsRequired(), c.tampered);
    RecordingCallback callback;
    EXPECT_EQ(Run(*dialog, &callback), c.error);
    if (c.content.empty()) {
      EXPECT_FALSE(FileExists(destination));
    } else {
      EXPECT_TRUE(SameContent(destination, c.content));
    }
    // Here the destination itself is checked, without .tmp, because the question is whether the
    // file already there can be kept.
    const std::wstring checked = L"-- SHA-256 of \"" + destination + L"\"";
    EXPECT_TRUE(Logged(
        c.tampered ? checked + L" is c7b99f1c681eaad2096f54c0380b8f950fa5cbe47cb3695ed590167c0dfff315, expected " +
                         c.sha256 + L": removing it"
                   : checked + L" verified"));
    // Only a new fetch notifies the callback; verifying the existing file and leaving it alone
    // does not.
    EXPECT_EQ(c.tampered, !callback.Stages().empty());
  }
}

TEST_F(DownloadTest, FileUrlsGoThroughUrlmon) {
  const std::wstring source = Path(L"source.bin");
  WriteWholeFile(source, ByteBuffer(5000, 0x33));
  const std::wstring url = L"file:///" + ReplaceAll(source, L"\\", L"/");
  auto dialog = LoadDialog(UrlDownload(L"Local", url, Path(L"out"), L"destinationfilename=\"copy.bin\""));
  RecordingCallback callback;
  EXPECT_EQ(Run(*dialog, &callback), L"");
  EXPECT_TRUE(SameContent(Path(L"out\\copy.bin"), source));
  EXPECT_EQ(callback.Stages().back(), L"complete");

  const std::wstring missing = L"file:///" + ReplaceAll(Path(L"missing.bin"), L"\\", L"/");
  auto failing = LoadDialog(UrlDownload(L"Missing", missing, Path(L"out"), L"destinationfilename=\"missing.bin\""));
  const std::wstring message = Run(*failing, nullptr);
  // The failure arrives in the same frame as those of HTTP downloads, naming the source and the
  // temporary file, with the error's name and code at the end.
  EXPECT_EQ(message, L"Error downloading \"" + missing + L"\" to \"" + Path(L"out\\missing.bin.tmp") +
                         L"\": INET_E_RESOURCE_NOT_FOUND (0x800c0005)");
  EXPECT_FALSE(FileExists(Path(L"out\\missing.bin")));
}

TEST_F(DownloadTest, CancelDuringATransferAbortsItAtOnce) {
  // While data flows (1 KB every 50 ms), and while the server is silent after 700 bytes
  // with the stall timeout 60 seconds away.
  for (const std::wstring path : {L"slow", L"stall"}) {
    SCOPED_TRACE(WideToAnsi(path));
    const std::wstring url = ServerUrl(path);
    // No destinationfilename is given, so the last part of the URL names the file: "slow" is
    // written as slow.tmp in the test's folder.
    auto dialog = LoadDialog(UrlDownload(L"Slow", url, folder_));
    RecordingCallback callback;
    dialog->SetCallback(&callback);
    dialog->Start();
    // Waits for the first report so that the cancellation meets a transfer under way. IsRunning
    // ends the loop if the run fails before any report, which would otherwise wait forever.
    while (callback.progress_reports == 0 && dialog->IsRunning()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto cancelled = std::chrono::steady_clock::now();
    callback.cancelled = true;  // as the Cancel button does on the user-interface thread
    const std::wstring message = End(*dialog);
    // Two seconds are far below the 60 of the stall timeout, so in the silent case the transfer
    // must be ended by the cancellation itself.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(2));
    const std::wstring context = L"0x80004004 - Error downloading \"" + url + L"\" to \"" + Path(path) + L".tmp\": ";
    // Compared up to the colon only; what follows is left open. Unlike a cancellation between
    // files, this one ends with an error notification that names the download.
    EXPECT_EQ(message.substr(0, context.size()), context);
    EXPECT_FALSE(FileExists(Path(path)));
    EXPECT_EQ(callback.Stages().back(), L"error " + message);
  }
}

TEST_F(DownloadTest, CancelIsNoticedBeforeEachFile) {
  const std::wstring source = Path(L"source.bin");
  WriteWholeFile(source, ByteBuffer(10, 1));
  auto dialog = LoadDialog(
      Download(L"componentname=\"One\" sourcepath=\"" + source + L"\" alwaysdownload=\"False\" destinationpath=\"" +
               Path(L"out") + L"\" destinationfilename=\"one.bin\"") +
      Download(L"componentname=\"Two\" sourcepath=\"" + source + L"\" alwaysdownload=\"False\" destinationpath=\"" +
               Path(L"out") + L"\" destinationfilename=\"two.bin\""));
  // Cancelled at the end of the first copy: the second file is never started.
  RecordingCallback callback;
  callback.cancel_after_copy = true;
  // Cancelling between files gives -2 and a message without a file name, since no transfer was
  // interrupted.
  EXPECT_EQ(Run(*dialog, &callback), L"Component failed with error code: -2");
  EXPECT_EQ(dialog->result(), -2);
  // The first copy had all its bytes when the cancellation was requested, so it is finished and
  // stays.
  EXPECT_TRUE(FileExists(Path(L"out\\one.bin")));
  EXPECT_FALSE(FileExists(Path(L"out\\two.bin")));
  // The run ends after the last progress report, with neither "complete" nor "error" sent to the
  // callback.
  EXPECT_EQ(callback.Stages(), (std::vector<std::wstring>{L"copying " + source, L"progress"}));

  // Cancelled before the first: no notification at all.
  RecordingCallback early;
  early.cancelled = true;
  // The first run left this file, and with alwaysdownload="False" its presence alone would mean
  // nothing to do. Removing it gives the second run of the same dialog something to fetch, so the
  // missing file below shows that the cancellation came first.
  RemoveFile(Path(L"out\\one.bin"));
  EXPECT_EQ(Run(*dialog, &early), L"Component failed with error code: -2");
  EXPECT_TRUE(early.Stages().empty());
  EXPECT_FALSE(FileExists(Path(L"out\\one.bin")));
}

}  // namespace
