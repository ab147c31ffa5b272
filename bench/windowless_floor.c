// The floor of bench/windowless.mjs: the least a program can do for the same
// socket and pipe work as the windowless modes.
//   windowless_floor hook <port>      reads standard input to its end, posts a
//                                     small JSON body to 127.0.0.1:<port>/agent/event
//                                     (nothing when the connect is refused), reads up
//                                     to 256 bytes of the reply, prints "{}"
//   windowless_floor mcp <replies>    answers each line of standard input with the
//                                     next line of the file <replies> (the program's
//                                     own answers, so the same bytes go through the pipe)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int hook(int port) {
  char in[65536];
  while (read(0, in, sizeof in) > 0) {
  }
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in a = {.sin_family = AF_INET, .sin_port = htons((unsigned short)port)};
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s >= 0 && connect(s, (struct sockaddr*)&a, sizeof a) == 0) {
    const char* body = "{\"kind\":\"status\",\"source\":\"Claude\",\"status\":\"done\",\"ts\":1765600000000}";
    char req[512];
    int n = snprintf(req, sizeof req,
                     "POST /agent/event HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: application/json\r\n"
                     "Content-Length: %zu\r\nConnection: close\r\n\r\n%s",
                     port, strlen(body), body);
    if (write(s, req, (size_t)n) == n) {
      char reply[256];
      (void)read(s, reply, sizeof reply);
    }
  }
  fputs("{}\n", stdout);
  return 0;
}

static int mcp(const char* replies_file) {
  FILE* f = fopen(replies_file, "r");
  if (!f) return 1;
  char* line = NULL;
  char* reply = NULL;
  size_t line_cap = 0, reply_cap = 0;
  while (getline(&line, &line_cap, stdin) > 0) {
    ssize_t n = getline(&reply, &reply_cap, f);
    if (n <= 0) break;
    fwrite(reply, 1, (size_t)n, stdout);
    fflush(stdout);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "hook") == 0) return hook(atoi(argv[2]));
  if (argc == 3 && strcmp(argv[1], "mcp") == 0) return mcp(argv[2]);
  fputs("usage: windowless_floor hook <port> | mcp <replies>\n", stderr);
  return 2;
}
