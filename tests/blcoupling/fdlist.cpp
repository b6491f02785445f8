// Test stand-in for the boundary-layer solver that lists the file descriptors
// it was started with, one a line in increasing order, on standard output.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
  for (int fd : fds) std::printf("%d\n", fd);
  return 0;
}
