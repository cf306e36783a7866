// A fault injector that the crash and disk-full tests preload (LD_PRELOAD) into the real
// programs. It counts the file operations of a commit and, as the environment asks, kills the
// program just before one of them, or makes writes fail as on a full disk:
//
//   KALVO_FAULT_KILL_AT=k    SIGKILL just before the k-th call of fsync, rename or unlink
//   KALVO_FAULT_FULL_AT=k    the k-th write or fsync of a regular file (not standard input,
//                            output or error) and every later one fail with ENOSPC
//   KALVO_FAULT_COUNTS=path  at exit, "OPS WRITES" (the two counts above) is written to path
//   KALVO_FAULT_SIGNAL=s     with KALVO_FAULT_SIGNAL_AT=k, signal s (2 = SIGINT, 15 = SIGTERM)
//                            just before the k-th fsync, rename or unlink; with
//                            KALVO_FAULT_SIGNAL_AT_WRITE=k, just before the k-th write of a
//                            regular file
//
// fsync is counted but not carried out: a killed process loses nothing that the kernel holds,
// and the tests run faster. Built only with the tests.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// A commit waits for its fsyncs on several threads.
std::atomic<long> ops{0};     // fsync, rename, unlink
std::atomic<long> writes{0};  // write and fsync of regular files

long setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::atol(value) : 0;
}

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void count_op() {
  const long op = ++ops;
  if (op == setting("KALVO_FAULT_KILL_AT")) raise(SIGKILL);
  if (op == setting("KALVO_FAULT_SIGNAL_AT"))
    kill(getpid(), static_cast<int>(setting("KALVO_FAULT_SIGNAL")));
}

// Whether this write or fsync of `fd` is to fail as on a full disk.
bool disk_full(int fd) {
  struct stat st;
  if (fd <= 2 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const long at = setting("KALVO_FAULT_FULL_AT");
  const long write = ++writes;
  if (write == setting("KALVO_FAULT_SIGNAL_AT_WRITE"))
    kill(getpid(), static_cast<int>(setting("KALVO_FAULT_SIGNAL")));
  return write >= at && at > 0;
}

__attribute__((destructor)) void report_counts() {
  const char* path = std::getenv("KALVO_FAULT_COUNTS");
  if (!path) return;
  if (FILE* f = std::fopen(path, "w")) {
    std::fprintf(f, "%ld %ld\n", ops.load(), writes.load());
    std::fclose(f);
  }
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
  static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
  if (disk_full(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return next(fd, data, size);
}

int fsync(int fd) {
  count_op();
  if (disk_full(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return 0;
}

int rename(const char* from, const char* to) {
  static const auto next = real<int (*)(const char*, const char*)>("rename");
  count_op();
  return next(from, to);
}

int unlink(const char* path) {
  static const auto next = real<int (*)(const char*)>("unlink");
  count_op();
  return next(path);
}

}  // extern "C"
