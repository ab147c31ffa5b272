// Times whole processes for bench/windowless.mjs, exec to exit, without the
// noise of a large parent: this small program forks, feeds standard input from a
// file through a pipe, reads standard output to its end and waits.
//   exec_timer <input-file> <program> [arg...]
// Prints one line: "<wall µs> <first line µs> <peak KiB> <CPU µs> <exit status>",
// the first line's time being from the fork to the first newline on standard
// output (-1 when none came), CPU the child's user and system time. Peak memory is the child's ru_maxrss, which Linux
// starts from this process's own small footprint.
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("usage: exec_timer <input-file> <program> [arg...]\n", stderr);
    return 2;
  }
  static char input[1 << 16];
  size_t input_len = 0;
  FILE* f = fopen(argv[1], "rb");
  if (!f) return 2;
  input_len = fread(input, 1, sizeof input, f);
  fclose(f);

  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) return 2;
  // The input fits in the pipe: written whole before the child starts.
  if (write(in[1], input, input_len) != (ssize_t)input_len) return 2;
  close(in[1]);

  const long long start = now_us();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  long long first = -1;
  char buf[65536];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0)
    if (first < 0 && memchr(buf, '\n', (size_t)n)) first = now_us() - start;
  int status = 0;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  const long long wall = now_us() - start;
  const long long cpu =
      (long long)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000 + ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
  printf("%lld %lld %ld %lld %d\n", wall, first, ru.ru_maxrss, cpu,
         WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
