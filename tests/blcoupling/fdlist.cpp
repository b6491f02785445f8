// Test stand-in for the boundary-layer solver that lists the file descriptors
// it was started with, one a line in increasing order, on standard output;
// a descriptor above 2 is followed by the file it refers to.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main() {
  DIR* d = opendir("/proc/self/fd");
  if (!d) return 1;
  const int own = dirfd(d);
  std::vector<int> fds;
  while (const dirent* e = readdir(d))
    if (e->d_name[0] != '.' && std::atoi(e->d_name) != own) fds.push_back(std::atoi(e->d_name));
  closedir(d);
  std::sort(fds.begin(), fds.end());
  for (int fd : fds) {
    if (fd <= 2) {
      std::printf("%d\n", fd);
      continue;
    }
    char target[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    std::printf("%d %s\n", fd, n > 0 ? target : "?");
  }
  return 0;
}
