/*
 * Turns a list of file entries into one job for a worker. Load builds the list, Prepare hands each
 * file the layout name and has it expand its texts, and Requires and IsRequired ask the files what
 * they still need. ExecOnThread asks again, then runs the files in list order and reports the
 * outcome to the callback. Load and Prepare must come first, since an unprepared file throws when
 * its destination is asked for.
 */
#include "config/download_dialog.h"

#include <tinyxml.h>

#include <exception>

#include "config/xml_element.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/log.h"
#include "transfer/download_callback.h"

namespace {

const wchar_t* BoolText(bool value) { return value ? L"True" : L"False"; }

}  // namespace

DownloadDialog::DownloadDialog(const std::wstring& owner_name) : layout_name(owner_name), owner_name_(owner_name) {}

// The work reads this object's files and callback: it must end before they go.
DownloadDialog::~DownloadDialog() {
  // An exception that left a destructor would end the process, so a failure that Wait throws is
  // dropped.
  try {
    Wait();
  } catch (const std::exception&) {
  }
}

void DownloadDialog::Load(const TiXmlElement* element) {
  ExpectNode(element, L"downloaddialog");
  ReadAttribute(element, "dialog_caption", dialog_caption);
  ReadAttribute(element, "dialog_message", dialog_message);
  ReadAttribute(element, "dialog_message_downloading", dialog_message_downloading);
  ReadAttribute(element, "dialog_message_copying", dialog_message_copying);
  ReadAttribute(element, "dialog_message_connecting", dialog_message_connecting);
  ReadAttribute(element, "dialog_message_sendingrequest", dialog_message_sendingrequest);
  ReadAttribute(element, "buttonstart_caption", buttonstart_caption);
  ReadAttribute(element, "buttoncancel_caption", buttoncancel_caption);
  autostartdownload = ParseBool(XmlAttribute(element, "autostartdownload"), false);
  // Each child element has to be a download: DownloadFile::Load throws on another name, and an
  // entry joins the list only once it has loaded.
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    auto file = MakeShared<DownloadFile>();
    file->Load(child);
    files.push_back(file);
  }
  if (files.empty()) {
    ThrowError({"Invalid  Download dialog '", dialog_caption, "', requires at least one download file."});
  }
  LogLine({"Loaded 'download' configuration '", dialog_caption, "' with ", NumberText(files.size()), " file(s)"});
}

std::wstring DownloadDialog::ToString(int indent) const {
  std::wstring text;
  for (const shared_any<DownloadFile>& file : files) text.append(file->ToString(indent + 1)).append(L"\n");
  return text;
}

void DownloadDialog::Prepare() {
  for (const shared_any<DownloadFile>& file : files) {
    file->layout_name = layout_name;
    file->Prepare();
  }
  destinations_logged_ = false;
}

bool DownloadDialog::Requires(FileFetch fetch) const {
  for (const shared_any<DownloadFile>& file : files) {
    if (file->RequiredFetch() == fetch) return true;
  }
  return false;
}

bool DownloadDialog::IsRequired() const {
  bool required = false;
  for (const shared_any<DownloadFile>& file : files) {
    const std::wstring& destination = file->GetDestinationFileName();
    // Read before RequiredFetch, which may remove a destination that fails its sha256: the log
    // line then says exists=True together with copy=True or download=True.
    const bool exists = FileExists(destination);
    const FileFetch fetch = file->RequiredFetch();
    const bool copy = fetch == FetchCopy;
    const bool download = fetch == FetchDownload;
    // The window asks before it opens and the work again when it starts: one line per
    // file and run is enough.
    if (!destinations_logged_) {
      LogLine({"Destination '", destination, "', exists=", BoolText(exists), ", copy=", BoolText(copy),
               ", download=", BoolText(download)});
    }
    // No early return as in Requires, so that each file gets its log line.
    required = required || copy || download;
  }
  // Set only after the whole loop: when a file throws halfway, the next call logs from the first
  // file again.
  destinations_logged_ = true;
  return required;
}

int32_t DownloadDialog::ExecOnThread() {
  try {
    if (!IsRequired()) return 0;
    for (const shared_any<DownloadFile>& file : files) {
      if (callback && callback->IsDownloadCancelled()) return -2;
      try {
        file->Exec(callback);
      } catch (const std::exception& error) {
        if (!keep_going) throw;
        // A transfer that throws because of a cancel lands here too; the check before the next
        // file, or the one after the loop, then ends the run with -2.
        file->failure = ErrorText(error);
      }
    }
    if (callback && callback->IsDownloadCancelled()) return -2;
    if (callback) callback->DownloadComplete();
    return 0;
  } catch (const std::exception& error) {
    if (callback) callback->DownloadError(ErrorText(error));
    throw;
  }
}
