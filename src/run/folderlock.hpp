// Folders that runs share: a run takes its case folder for itself, and the
// exchange with the boundary-layer solver takes the solver's folder for the
// length of each exchange. Both hold an advisory lock (flock) on an empty
// lock file of the folder, which the system drops when the process ends,
// however it ends, so a run that crashes or is killed leaves no stale lock.
// The lock file is created when missing, never written, read or removed.
#pragma once

#include <string>

namespace tarvik {

enum class LockResult {
  Taken,       // this process holds the lock now
  Busy,        // another process (or another lock of this one) holds it
  Unavailable  // the lock file cannot be opened, or its file system takes no locks
};

// One exclusive lock on one lock file; released by release() or on
// destruction. The descriptor is close-on-exec, so a program the run starts
// never holds it.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock() { release(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Tries once, without waiting, to take the lock of the file at path.
  LockResult take(const std::string& path);
  void release();
  bool held() const { return fd_ >= 0; }
  // The descriptor that holds the lock (-1 when none): a program given a copy
  // of it holds the lock with this process, until both have closed it.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Name of the case folder's lock file, in paths.workDir.
extern const char* const kCaseLockFile;
// Name of the boundary-layer solver folder's lock file, in that folder.
extern const char* const kSolverLockFile;

// Takes the case folder paths.workDir for this run; a lock that this process
// held before (an earlier case run in the same process) is released first.
LockResult take_case_folder();
// Gives the case folder back (the end of a run, a test's reset).
void release_case_folder();

}  // namespace tarvik
