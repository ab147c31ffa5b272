#pragma once
// The HTTP/1.1 pieces the local servers share: a buffered line reader with time
// limits, the request-head reader with its bounds, the body reader (length or
// chunked, with a cap), the loopback Host/Origin guard and the response writer.
// Each server answers one request per connection and then closes it.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/socket.h"
#include "util/result.h"

namespace mewrix::net {

// Reads lines and exact byte counts from a socket through one buffer, so bytes
// that arrive together with the head are the start of the body.
class LineReader {
 public:
  enum class Status { ok, eof, error, too_long };

  // Reads fail as soon as `given_up` is set (the server gave the connection up).
  LineReader(const Socket& s, std::size_t buffer_size = 8192, int read_timeout_ms = 5000,
             const std::atomic<bool>* given_up = nullptr);
  // Reads only `received` and no socket: a read past its end fails and marks
  // the reader starved (the bytes are no whole request yet).
  explicit LineReader(std::string_view received);

  // Bytes that arrived before the reader was made: they are read first.
  void prime(std::string received);
  // A read wanted more than a socket-less reader holds.
  bool starved() const { return starved_; }
  // Bytes a socket-less reader has read.
  std::size_t consumed() const { return pos_; }

  // Every later read also ends at this point in time (the whole-request limit).
  void set_deadline(std::chrono::steady_clock::time_point t) { deadline_ = t; }

  // One line up to and including "\n" (or up to the end of the stream). `eof`
  // when nothing was left; `error` on a time-out, a read error or text that is
  // not UTF-8; `too_long` when `max_len` bytes pass without a line end.
  Status read_line(std::string& line, std::size_t max_len);

  // Exactly `n` bytes appended to `out`; false on a short or failed read.
  bool read_exact(std::size_t n, std::string& out);

 private:
  // Refills the buffer; false at the end of the stream or on an error.
  bool fill(bool& eof);

  const Socket& sock_;
  std::string buf_;
  std::size_t pos_ = 0;
  std::size_t cap_;
  int read_timeout_ms_;
  const std::atomic<bool>* given_up_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  bool memory_only_ = false;
  bool starved_ = false;
};

struct HeadLimits {
  std::size_t max_line = 8192;    // request line and each header line, in bytes
  std::size_t max_headers = 100;  // header lines after the request line (the empty line not counted)
  // What happens at `max_headers`: false closes the connection (a head that
  // large is not a request this program serves), true stops reading headers
  // and answers with what arrived.
  bool stop_at_max_headers = false;
};

// The whole request (head and body) must arrive within this time: a peer that
// sends a byte now and then cannot hold a connection for longer.
inline constexpr int kRequestDeadlineMs = 10000;

// Which bound a request head broke (the answer is 414 or 431).
enum class HeadLimit { none, request_line, header_line, header_count };

struct RequestHead {
  std::string method;
  std::string target;                                        // as sent
  std::string path;                                          // target up to its first "?"
  std::string query;                                         // after that "?", empty when none
  std::size_t words = 0;                                     // white-space separated words of the request line
  std::vector<std::pair<std::string, std::string>> headers;  // name as sent, value trimmed
  // The head ended: the empty line arrived, or the peer ended its side of the
  // stream after the last header line.
  bool headers_complete = false;
  std::uint64_t content_length = 0;  // last Content-Length; 0 when absent or unreadable
  bool chunked = false;              // a Transfer-Encoding header contains "chunked"
  HeadLimit over_limit = HeadLimit::none;

  // Values of the headers with this name (ASCII case ignored), in order.
  std::vector<std::string> values(std::string_view name) const;
};

// Reads the request line and the header lines; both servers read their requests
// through it. None when the request line did not arrive (time-out, not UTF-8,
// empty stream). A request line over the line limit gives a head with no words
// and `over_limit` set. A header line that fails to arrive (time-out, not UTF-8)
// or breaks a limit leaves `headers_complete` false (and a broken limit is named
// in `over_limit`); the end of the stream does not.
std::optional<RequestHead> read_request_head(LineReader& r, const HeadLimits& limits);

// How many bytes the request at the start of `received` takes in all, once
// that can be told: read_request_head with `limits`, and read_http_body with
// `body_cap` when that is not 0, get that far (or to a bound they answer for)
// without waiting for more. None while the head, or a chunked body, is still
// arriving. The servers read a request this far before a worker takes it, so a
// client that sends slowly holds no thread.
std::optional<std::size_t> request_size(std::string_view received, const HeadLimits& limits, std::size_t body_cap);

// Body of a request: exactly `content_length` bytes, or the chunked coding when
// `chunked`. Errors: "too_large" (over `cap`), "io", "bad_chunk", "eof".
Result<std::string> read_http_body(LineReader& r, std::uint64_t content_length, bool chunked, std::size_t cap);

// The loopback guard of both servers: the Host header must name this server
// (127.0.0.1, localhost or [::1] with its port), and an Origin header, when
// present, must be this server's own http origin. Anything else is another
// site reaching in through the browser (DNS rebinding, cross-site requests).
bool is_loopback_request(const RequestHead& head, std::uint16_t port);

// The status line text of a head that broke a bound: "414 URI Too Long" for the
// request line, "431 Request Header Fields Too Large" for the header lines.
std::string_view head_limit_status(HeadLimit limit);

// True when the Content-Type header's media type is application/json.
bool has_json_content_type(const RequestHead& head);

// One complete answer: the status line, the header lines in the order given,
// an empty line and the body. Every line ends with CR LF.
std::string format_response(std::string_view status, const std::vector<std::pair<std::string, std::string>>& headers,
                            std::string_view body);

// Splits "a=1&b=2" into its pieces (a piece without "=" is dropped); nothing is
// percent-decoded.
std::vector<std::pair<std::string, std::string>> split_query(std::string_view query);

}  // namespace mewrix::net
