#include "util/json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "util/utf8.h"

namespace mewrix::json {

std::pair<std::size_t, std::size_t> line_column(std::string_view text, std::size_t offset) {
  std::size_t line = 1, col = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 0;
    } else {
      ++col;
    }
  }
  return {line, col == 0 ? 1 : col};
}

namespace {

template <class J>
class Parser {
 public:
  explicit Parser(std::string_view t) : t_(t) {}

  Result<J> run() {
    J out;
    skip_ws();
    if (!value(out, 0)) return fail();
    skip_ws();
    if (pos_ < t_.size()) {
      set_error("trailing characters", pos_ + 1);
      return fail();
    }
    return out;
  }

 private:
  std::string_view t_;
  std::size_t pos_ = 0;
  std::string err_;
  std::size_t err_at_ = 0;

  Result<J> fail() {
    auto [l, c] = line_column(t_, err_at_ == 0 ? 0 : err_at_);
    if (err_at_ == 0) c = 0;
    return make_error(err_ + " at line " + std::to_string(l) + " column " + std::to_string(c));
  }
  bool set_error(std::string msg, std::size_t at) {
    err_ = std::move(msg);
    err_at_ = at;
    return false;
  }
  bool eof_error(const char* what) { return set_error(std::string("EOF while parsing ") + what, t_.size()); }

  void skip_ws() {
    while (pos_ < t_.size()) {
      char c = t_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') ++pos_;
      else break;
    }
  }

  bool literal(std::string_view word) {
    if (t_.substr(pos_, word.size()) == word) {
      pos_ += word.size();
      return true;
    }
    // Point at the first byte that differs, as a reader would report it.
    std::size_t k = 0;
    while (pos_ + k < t_.size() && k < word.size() && t_[pos_ + k] == word[k]) ++k;
    if (pos_ + k >= t_.size()) return eof_error("a value");
    return set_error("expected ident", pos_ + k + 1);
  }

  bool value(J& out, int depth) {
    if (pos_ >= t_.size()) return eof_error("a value");
    char c = t_[pos_];
    switch (c) {
      case 'n':
        if (!literal("null")) return false;
        out = nullptr;
        return true;
      case 't':
        if (!literal("true")) return false;
        out = true;
        return true;
      case 'f':
        if (!literal("false")) return false;
        out = false;
        return true;
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = std::move(s);
        return true;
      }
      case '[':
        return array(out, depth + 1);
      case '{':
        return object(out, depth + 1);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number(out);
        return set_error("expected value", pos_ + 1);
    }
  }

  bool array(J& out, int depth) {
    if (depth > kMaxDepth) return set_error("recursion limit exceeded", pos_ + 1);
    ++pos_;
    out = J::array();
    skip_ws();
    if (pos_ >= t_.size()) return eof_error("a list");
    if (t_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      J elem;
      if (!value(elem, depth)) return false;
      out.push_back(std::move(elem));
      skip_ws();
      if (pos_ >= t_.size()) return eof_error("a list");
      char c = t_[pos_];
      if (c == ']') {
        ++pos_;
        return true;
      }
      if (c != ',') return set_error("expected `,` or `]`", pos_ + 1);
      ++pos_;
      skip_ws();
      if (pos_ >= t_.size()) return eof_error("a value");
      if (t_[pos_] == ']') return set_error("trailing comma", pos_ + 1);
    }
  }

  bool object(J& out, int depth) {
    if (depth > kMaxDepth) return set_error("recursion limit exceeded", pos_ + 1);
    ++pos_;
    out = J::object();
    std::unordered_set<std::string> seen;
    skip_ws();
    if (pos_ >= t_.size()) return eof_error("an object");
    if (t_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      if (pos_ >= t_.size()) return eof_error("an object");
      if (t_[pos_] != '"') return set_error("key must be a string", pos_ + 1);
      std::string key;
      if (!string(key)) return false;
      std::size_t key_end = pos_;
      if (!seen.insert(key).second) return set_error("duplicate field `" + key + "`", key_end);
      skip_ws();
      if (pos_ >= t_.size()) return eof_error("an object");
      if (t_[pos_] != ':') return set_error("expected `:`", pos_ + 1);
      ++pos_;
      skip_ws();
      J member;
      if (!value(member, depth)) return false;
      out[key] = std::move(member);
      skip_ws();
      if (pos_ >= t_.size()) return eof_error("an object");
      char c = t_[pos_];
      if (c == '}') {
        ++pos_;
        return true;
      }
      if (c != ',') return set_error("expected `,` or `}`", pos_ + 1);
      ++pos_;
      skip_ws();
      if (pos_ < t_.size() && t_[pos_] == '}') return set_error("trailing comma", pos_ + 1);
    }
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool hex4(unsigned& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (pos_ >= t_.size()) return eof_error("a string");
      int h = hex(t_[pos_]);
      if (h < 0) return set_error("invalid escape", pos_ + 1);
      out = out * 16 + static_cast<unsigned>(h);
      ++pos_;
    }
    return true;
  }

  bool string(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      if (pos_ >= t_.size()) return eof_error("a string");
      unsigned char c = static_cast<unsigned char>(t_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return set_error("control character (\\u0000-\\u001F) found while parsing a string", pos_ + 1);
      if (c == '\\') {
        ++pos_;
        if (pos_ >= t_.size()) return eof_error("a string");
        char e = t_[pos_++];
        switch (e) {
          case '"':
            out += '"';
            break;
          case '\\':
            out += '\\';
            break;
          case '/':
            out += '/';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            unsigned cp;
            if (!hex4(cp)) return false;
            if (cp >= 0xDC00 && cp <= 0xDFFF) return set_error("lone leading surrogate in hex escape", pos_);
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              if (t_.substr(pos_, 2) != "\\u") return set_error("unexpected end of hex escape", pos_);
              pos_ += 2;
              unsigned lo;
              if (!hex4(lo)) return false;
              if (lo < 0xDC00 || lo > 0xDFFF) return set_error("lone leading surrogate in hex escape", pos_);
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            }
            utf8::append(out, cp);
            break;
          }
          default:
            return set_error("invalid escape", pos_);
        }
        continue;
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++pos_;
        continue;
      }
      std::size_t start = pos_;
      char32_t cp = utf8::next(t_, pos_);
      if (cp == 0xFFFD && pos_ - start != 3) return set_error("invalid unicode code point", start + 1);
      out.append(t_.substr(start, pos_ - start));
    }
  }

  bool number(J& out) {
    std::size_t start = pos_;
    bool neg = false, is_float = false;
    if (t_[pos_] == '-') {
      neg = true;
      ++pos_;
    }
    if (pos_ >= t_.size()) return eof_error("a value");
    if (t_[pos_] == '0') {
      ++pos_;
      if (pos_ < t_.size() && t_[pos_] >= '0' && t_[pos_] <= '9') return set_error("invalid number", pos_ + 1);
    } else if (t_[pos_] >= '1' && t_[pos_] <= '9') {
      while (pos_ < t_.size() && t_[pos_] >= '0' && t_[pos_] <= '9') ++pos_;
    } else {
      return set_error("invalid number", pos_ + 1);
    }
    if (pos_ < t_.size() && t_[pos_] == '.') {
      is_float = true;
      ++pos_;
      std::size_t d = pos_;
      while (pos_ < t_.size() && t_[pos_] >= '0' && t_[pos_] <= '9') ++pos_;
      if (pos_ == d) return pos_ >= t_.size() ? eof_error("a value") : set_error("invalid number", pos_ + 1);
    }
    if (pos_ < t_.size() && (t_[pos_] == 'e' || t_[pos_] == 'E')) {
      is_float = true;
      ++pos_;
      if (pos_ < t_.size() && (t_[pos_] == '+' || t_[pos_] == '-')) ++pos_;
      std::size_t d = pos_;
      while (pos_ < t_.size() && t_[pos_] >= '0' && t_[pos_] <= '9') ++pos_;
      if (pos_ == d) return pos_ >= t_.size() ? eof_error("a value") : set_error("invalid number", pos_ + 1);
    }
    std::string_view tok = t_.substr(start, pos_ - start);
    if (!is_float) {
      if (neg) {
        std::int64_t v;
        auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v);
        if (r.ec == std::errc() && r.ptr == tok.data() + tok.size()) {
          out = v;
          return true;
        }
      } else {
        std::uint64_t v;
        auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v);
        if (r.ec == std::errc() && r.ptr == tok.data() + tok.size()) {
          out = v;
          return true;
        }
      }
      // Too wide for 64 bits: read as a float, as a lenient reader does.
    }
    double d = 0;
    auto r = std::from_chars(tok.data(), tok.data() + tok.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
      // Underflow to zero is harmless; overflow to infinity is not a number we keep.
      bool tiny = false;
      for (char ch : tok) {
        if (ch == 'e' || ch == 'E') {
          tiny = tok.find("e-") != std::string_view::npos || tok.find("E-") != std::string_view::npos;
          break;
        }
      }
      if (!tiny) return set_error("number out of range", start + 1);
      d = neg ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || !std::isfinite(d)) {
      return set_error("number out of range", start + 1);
    }
    out = d;
    return true;
  }
};

template <class J>
std::string describe_impl(const J& v) {
  switch (v.type()) {
    case J::value_t::null:
      return "null";
    case J::value_t::boolean:
      return std::string("boolean `") + (v.template get<bool>() ? "true" : "false") + "`";
    case J::value_t::number_integer:
      return "integer `" + std::to_string(v.template get<std::int64_t>()) + "`";
    case J::value_t::number_unsigned:
      return "integer `" + std::to_string(v.template get<std::uint64_t>()) + "`";
    case J::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case J::value_t::string:
      return "string " + v.dump();
    case J::value_t::object:
      return "map";
    case J::value_t::array:
      return "sequence";
    default:
      return "value";
  }
}

template <class J>
std::size_t depth_impl(const J& v) {
  // Iterative, so a value built outside the reader cannot overflow the stack here.
  std::size_t best = 0;
  std::vector<std::pair<const J*, std::size_t>> stack{{&v, 0}};
  while (!stack.empty()) {
    auto [p, d] = stack.back();
    stack.pop_back();
    if (p->is_structured()) {
      best = std::max(best, d + 1);
      for (const auto& child : *p) stack.push_back({&child, d + 1});
    }
  }
  return best;
}

}  // namespace

Result<Value> parse(std::string_view text) { return Parser<Value>(text).run(); }
Result<Ordered> parse_ordered(std::string_view text) { return Parser<Ordered>(text).run(); }

std::string dump(const Value& v) { return v.dump(-1, ' ', false, Value::error_handler_t::replace); }
std::string dump(const Ordered& v) { return v.dump(-1, ' ', false, Ordered::error_handler_t::replace); }
std::string dump_pretty(const Value& v) { return v.dump(2, ' ', false, Value::error_handler_t::replace); }
std::string dump_pretty(const Ordered& v) { return v.dump(2, ' ', false, Ordered::error_handler_t::replace); }

std::size_t depth(const Value& v) { return depth_impl(v); }
std::string describe(const Value& v) { return describe_impl(v); }
std::string describe(const Ordered& v) { return describe_impl(v); }

std::string type_error(const Value& v, std::string_view expected) {
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

std::string value_error(const Value& v, std::string_view expected) {
  return "invalid value: " + describe(v) + ", expected " + std::string(expected);
}

namespace {

// An integer within [lo, hi]; a fraction is of the wrong type, an integer
// outside the range of the wrong value.
Result<std::int64_t> read_integer(const Value& v, std::int64_t lo, std::int64_t hi, std::string_view name) {
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(hi)) return make_error(value_error(v, name));
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  }
  if (v.is_number_integer()) {
    std::int64_t i = v.get<std::int64_t>();
    if (i < lo || i > hi) return make_error(value_error(v, name));
    return i;
  }
  return make_error(type_error(v, name));
}

template <class T, class ReadOne>
Result<std::vector<T>> read_sequence(const Value& v, ReadOne read_one) {
  if (!v.is_array()) return make_error(type_error(v, "a sequence"));
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    auto r = read_one(e);
    if (!r) return make_error(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace

Result<bool> read_bool(const Value& v) {
  if (!v.is_boolean()) return make_error(type_error(v, "a boolean"));
  return v.get<bool>();
}

Result<double> read_f64(const Value& v) {
  if (!v.is_number()) return make_error(type_error(v, "f64"));
  return v.get<double>();
}

Result<std::string> read_string(const Value& v) {
  if (!v.is_string()) return make_error(type_error(v, "a string"));
  return v.get<std::string>();
}

Result<std::int32_t> read_i32(const Value& v) {
  auto i = read_integer(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), "i32");
  if (!i) return make_error(i.error());
  return static_cast<std::int32_t>(*i);
}

Result<std::uint16_t> read_u16(const Value& v) {
  auto i = read_integer(v, 0, 65535, "u16");
  if (!i) return make_error(i.error());
  return static_cast<std::uint16_t>(*i);
}

Result<std::uint64_t> read_u64(const Value& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // The reader keeps every non-negative integer unsigned, so a signed one is
  // below the range (that includes "-0").
  if (v.is_number_integer()) return make_error(value_error(v, "u64"));
  return make_error(type_error(v, "u64"));
}

Result<std::vector<std::string>> read_strings(const Value& v) { return read_sequence<std::string>(v, read_string); }

Result<std::vector<std::int32_t>> read_i32s(const Value& v) { return read_sequence<std::int32_t>(v, read_i32); }

}  // namespace mewrix::json
