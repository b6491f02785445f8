// Advisory locks on shared folders: flock on a lock file of the folder, taken
// without waiting; a caller that must wait tries again.
#include "run/folderlock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "run/state.hpp"

namespace tarvik {

const char* const kCaseLockFile = ".tarvik.lock";
const char* const kSolverLockFile = ".tarvik_bl.lock";

namespace {

FolderLock g_caseLock;

}  // namespace

LockResult FolderLock::take(const std::string& path) {
  release();
  // A folder that may not be written can still hold an existing lock file,
  // and flock needs no write access.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LockResult::Unavailable;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    fd_ = fd;
    return LockResult::Taken;
  }
  const bool busy = errno == EWOULDBLOCK;
  ::close(fd);
  return busy ? LockResult::Busy : LockResult::Unavailable;
}

void FolderLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
}

LockResult take_case_folder() { return g_caseLock.take(paths.workDir + kCaseLockFile); }

void release_case_folder() { g_caseLock.release(); }

}  // namespace tarvik
