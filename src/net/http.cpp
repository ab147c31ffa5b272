#include "net/http.h"

#include <algorithm>

#include "util/utf8.h"

namespace mewrix::net {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// "123" or "+123" as an unsigned 64-bit number; none on anything else or overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view s, int base) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    if (v > (UINT64_MAX - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) return std::nullopt;
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  return v;
}

}  // namespace

LineReader::LineReader(const Socket& s, std::size_t buffer_size, int read_timeout_ms, const std::atomic<bool>* given_up)
    : sock_(s), cap_(buffer_size), read_timeout_ms_(read_timeout_ms), given_up_(given_up) {}

namespace {
const Socket kNoSocket;
}  // namespace

LineReader::LineReader(std::string_view received)
    : sock_(kNoSocket), buf_(received), cap_(0), read_timeout_ms_(0), given_up_(nullptr), memory_only_(true) {}

void LineReader::prime(std::string received) {
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  buf_.insert(0, received);
}

bool LineReader::fill(bool& eof) {
  eof = false;
  if (memory_only_) {
    starved_ = true;
    return false;
  }
  if (given_up_ && given_up_->load()) return false;
  int timeout = read_timeout_ms_;
  if (deadline_) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    timeout = static_cast<int>(std::min<long long>(timeout, left));
  }
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  std::string chunk;
  long n = read_some(sock_, chunk, cap_, timeout);
  // Giving a connection up shuts it down, which reads as the end of the stream:
  // that is no end of the request.
  if (n < 0 || (given_up_ && given_up_->load())) return false;
  if (n == 0) {
    eof = true;
    return false;
  }
  buf_ += chunk;
  return true;
}

LineReader::Status LineReader::read_line(std::string& line, std::size_t max_len) {
  line.clear();
  std::size_t scanned = pos_;
  for (;;) {
    std::size_t nl = buf_.find('\n', scanned);
    if (nl != std::string::npos) {
      if (nl + 1 - pos_ > max_len) return Status::too_long;
      line.assign(buf_, pos_, nl + 1 - pos_);
      pos_ = nl + 1;
      return utf8::is_valid(line) ? Status::ok : Status::error;
    }
    if (buf_.size() - pos_ >= max_len) return Status::too_long;
    scanned = buf_.size();
    std::size_t consumed = pos_;
    bool eof = false;
    if (!fill(eof)) {
      if (!eof) return Status::error;
      if (buf_.size() == pos_) return Status::eof;
      line.assign(buf_, pos_, std::string::npos);
      pos_ = buf_.size();
      return utf8::is_valid(line) ? Status::ok : Status::error;
    }
    scanned -= consumed;  // fill() dropped the consumed prefix
  }
}

bool LineReader::read_exact(std::size_t n, std::string& out) {
  while (buf_.size() - pos_ < n) {
    std::size_t have = buf_.size() - pos_;
    out.append(buf_, pos_, have);
    n -= have;
    buf_.clear();
    pos_ = 0;
    bool eof = false;
    if (!fill(eof)) return false;
  }
  out.append(buf_, pos_, n);
  pos_ += n;
  return true;
}

std::vector<std::string> RequestHead::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) out.push_back(v);
  return out;
}

std::optional<RequestHead> read_request_head(LineReader& r, const HeadLimits& limits) {
  std::string line;
  RequestHead h;
  switch (r.read_line(line, limits.max_line)) {
    case LineReader::Status::ok:
      break;
    case LineReader::Status::too_long:
      h.over_limit = HeadLimit::request_line;
      return h;
    default:
      return std::nullopt;
  }
  std::vector<std::string_view> words;
  {
    std::string_view s = line;
    std::size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && is_space(s[i])) ++i;
      std::size_t j = i;
      while (j < s.size() && !is_space(s[j])) ++j;
      if (j > i) words.push_back(s.substr(i, j - i));
      i = j;
    }
  }
  h.words = words.size();
  if (!words.empty()) h.method = std::string(words[0]);
  if (words.size() > 1) h.target = std::string(words[1]);
  std::size_t q = h.target.find('?');
  h.path = h.target.substr(0, q);
  if (q != std::string::npos) h.query = h.target.substr(q + 1);

  // A head ends at its empty line, or where the peer ends its side of the
  // stream after the last header: a client that half-closes instead of sending
  // the empty line has still sent a whole request.
  std::size_t header_lines = 0;
  for (;;) {
    const LineReader::Status st = r.read_line(line, limits.max_line);
    if (st == LineReader::Status::eof) {
      h.headers_complete = true;
      break;
    }
    if (st == LineReader::Status::too_long) h.over_limit = HeadLimit::header_line;
    if (st != LineReader::Status::ok) break;
    std::string_view t = utf8::trim(line);
    if (t.empty()) {
      h.headers_complete = true;
      break;
    }
    if (header_lines >= limits.max_headers) {  // one line over the limit
      h.over_limit = HeadLimit::header_count;
      break;
    }
    ++header_lines;
    std::size_t colon = t.find(':');
    if (colon != std::string_view::npos) {
      std::string_view name = t.substr(0, colon);
      std::string value = utf8::trim_copy(t.substr(colon + 1));
      if (iequals(name, "content-length")) {
        h.content_length = parse_unsigned(value, 10).value_or(0);
      } else if (iequals(name, "transfer-encoding")) {
        if (utf8::ascii_lower(value).find("chunked") != std::string::npos) h.chunked = true;
      }
      h.headers.emplace_back(std::string(name), std::move(value));
    }
    if (limits.stop_at_max_headers && header_lines >= limits.max_headers) {
      h.headers_complete = true;
      break;
    }
  }
  return h;
}

std::optional<std::size_t> request_size(std::string_view received, const HeadLimits& limits, std::size_t body_cap) {
  LineReader r(received);
  auto head = read_request_head(r, limits);
  if (r.starved()) return std::nullopt;
  // Past a bound, or not a request at all: the reader answers from what is here.
  if (!head || head->over_limit != HeadLimit::none || !head->headers_complete) return received.size();
  if (body_cap == 0 || (head->content_length == 0 && !head->chunked)) return r.consumed();
  if (!head->chunked) {
    // Refused at once when over the cap; no need to read it to tell its size.
    if (head->content_length > body_cap) return r.consumed();
    return r.consumed() + static_cast<std::size_t>(head->content_length);
  }
  (void)read_http_body(r, 0, true, body_cap);
  if (r.starved()) return std::nullopt;
  return r.consumed();
}

Result<std::string> read_http_body(LineReader& r, std::uint64_t content_length, bool chunked, std::size_t cap) {
  std::string body;
  if (!chunked) {
    if (content_length > cap) return make_error("too_large");
    if (content_length == 0) return body;
    body.reserve(static_cast<std::size_t>(content_length));
    if (!r.read_exact(static_cast<std::size_t>(content_length), body)) return make_error("io");
    return body;
  }
  std::string line;
  for (;;) {
    switch (r.read_line(line, 8192)) {
      case LineReader::Status::ok:
        break;
      case LineReader::Status::eof:
        return make_error("eof");
      case LineReader::Status::too_long:
        return make_error("bad_chunk");
      case LineReader::Status::error:
        return make_error("io");
    }
    std::string_view size_text = line;
    size_text = size_text.substr(0, size_text.find(';'));
    auto size = parse_unsigned(utf8::trim(size_text), 16);
    if (!size) return make_error("bad_chunk");
    if (*size == 0) {
      // Trailer lines until an empty one; bounded so a peer cannot keep us here.
      for (int i = 0; i < 100; ++i) {
        if (r.read_line(line, 8192) != LineReader::Status::ok) break;
        if (utf8::trim(line).empty()) break;
      }
      return body;
    }
    // Written as a subtraction: body.size() never exceeds cap, so this cannot wrap.
    if (*size > cap - body.size()) return make_error("too_large");
    if (!r.read_exact(static_cast<std::size_t>(*size), body)) return make_error("io");
    std::string crlf;
    (void)r.read_exact(2, crlf);
  }
}

bool is_loopback_request(const RequestHead& head, std::uint16_t port) {
  const std::string p = std::to_string(port);
  auto hosts = head.values("host");
  if (hosts.size() != 1) return false;
  const std::string host = utf8::ascii_lower(hosts[0]);
  if (host != "127.0.0.1:" + p && host != "localhost:" + p && host != "[::1]:" + p) return false;
  for (const auto& o : head.values("origin")) {
    const std::string origin = utf8::ascii_lower(o);
    if (origin != "http://127.0.0.1:" + p && origin != "http://localhost:" + p) return false;
  }
  return true;
}

std::string_view head_limit_status(HeadLimit limit) {
  return limit == HeadLimit::request_line ? "414 URI Too Long" : "431 Request Header Fields Too Large";
}

bool has_json_content_type(const RequestHead& head) {
  auto types = head.values("content-type");
  if (types.size() != 1) return false;
  std::string_view t = types[0];
  t = t.substr(0, t.find(';'));
  return utf8::ascii_lower(utf8::trim(t)) == "application/json";
}

std::string format_response(std::string_view status, const std::vector<std::pair<std::string, std::string>>& headers,
                            std::string_view body) {
  std::string out;
  out.reserve(128 + body.size());
  out += "HTTP/1.1 ";
  out += status;
  out += "\r\n";
  for (const auto& [n, v] : headers) {
    out += n;
    out += ": ";
    out += v;
    out += "\r\n";
  }
  out += "\r\n";
  out += body;
  return out;
}

std::vector<std::pair<std::string, std::string>> split_query(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  while (true) {
    std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    std::size_t eq = piece.find('=');
    if (eq != std::string_view::npos)
      out.emplace_back(std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

}  // namespace mewrix::net
