// What a run made on disk, so that its clean-up removes that and nothing else: the
// folders it created and the files it wrote. A folder is recorded as the outermost one
// that a single creation added, which covers everything below it.
//
// Guarantees:
// - Paths compare without regard to letter case, doubled separators or a trailing one.
// - Clean-up never enters a junction or directory link (DeleteDirectory's rule), and in a
//   folder that existed before the run it deletes recorded files and removes recorded
//   folders only once they are empty: what others put there stays. A recorded file marked
//   read-only (as a cabinet may mark it) is deleted all the same.
// - Not locked: one thread records at a time (an extraction worker while the user
//   interface thread waits for it), and clean-up runs when no worker does.
// - What a killed run left is found again: each folder the run makes to extract into
//   carries a marker ("corvane.run", hidden) naming the run's process, removed when the
//   run ends. A later run removes such a folder, with its content, when its marker's
//   process is gone and this user or the administrators wrote it (an elevated run writes
//   it with AdminsOnlySecurity, so nobody else can change it).
#pragma once

#include <string>
#include <vector>

class CreatedPaths {
 public:
  // The folders made for the run get AdminsOnlySecurity (files.h): set when the process
  // runs elevated, so that what the run verified stays as it was until used.
  bool admins_only = false;

  CreatedPaths() = default;
  CreatedPaths(const CreatedPaths&) = delete;
  CreatedPaths& operator=(const CreatedPaths&) = delete;
  // Removes this run's markers from the folders that stay, and those folders when they
  // are empty: a run that ends leaves nothing for a later one to remove.
  ~CreatedPaths();

  // Before |folder| is used: when a gone run made it, deletes it with its content (the
  // caller makes it again). True when it did.
  bool RemoveLeftover(const std::wstring& folder);
  // The same for the folders in |parent| (with its trailing backslash) named like the
  // run's own folder ("{...}"), each removed one handed to |removed|.
  void RemoveLeftoverFolders(const std::wstring& parent, void (*removed)(const std::wstring& folder));
  // Puts this run's marker into |folder|, which the run made.
  void Mark(const std::wstring& folder);

  // Records what CreateDirectories returned; empty text (nothing was made) is ignored.
  void AddDirectory(const std::wstring& directory);
  // Records a file that is about to be written, with the folders that writing it will
  // add. A file that is there already and is not the run's own is recorded as replaced
  // and kept by clean-up, since it was not this run's to begin with.
  void AddFile(const std::wstring& file);

  // True when the path is a recorded folder or file, or lies in a recorded folder.
  bool IsCreated(const std::wstring& path) const;

  // For a folder this run made: deletes it with its content, then the empty parents
  // that the same creation added, and forgets all of it.
  void DeleteFolder(const std::wstring& folder);
  // For a folder that existed before: deletes the recorded files inside it, then
  // removes the recorded folders inside it that are empty then, and forgets them.
  // Returns what it kept of the run's own: replaced files and folders still in use.
  std::vector<std::wstring> RemoveContent(const std::wstring& folder);

 private:
  // A path as it was given, and its comparison form.
  struct Entry {
    std::wstring path;
    std::wstring key;
  };
  using Entries = std::vector<Entry>;

  static void Forget(Entries& entries, const std::wstring& folder_key);

  Entries directories_;
  Entries files_;
  Entries replaced_;
  std::vector<std::wstring> marked_;  // the folders that carry this run's marker
};
