#include "util/pages.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace mewrix::pages {

const PageEntry* begin() { return generated::kPages; }
const PageEntry* end() { return generated::kPages + generated::kPageCount; }
std::size_t count() { return generated::kPageCount; }

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size, std::size_t expected_size) {
  std::string out(expected_size, '\0');
  std::size_t out_size = expected_size;
  // An empty file compresses to a valid one-byte stream; the decoder wants a
  // non-null output buffer either way.
  char dummy = 0;
  uint8_t* dst = expected_size ? reinterpret_cast<uint8_t*>(out.data()) : reinterpret_cast<uint8_t*>(&dummy);
  if (BrotliDecoderDecompress(size, data, &out_size, dst) != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  if (out_size != expected_size) return std::nullopt;
  return out;
}

std::optional<Page> lookup(std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  const PageEntry* first = begin();
  const PageEntry* last = end();
  const PageEntry* it = std::lower_bound(
      first, last, name, [](const PageEntry& e, std::string_view n) { return std::string_view(e.name) < n; });
  if (it == last || std::string_view(it->name) != name) return std::nullopt;
  auto bytes = brotli_decompress(it->data, it->compressed_size, it->size);
  if (!bytes) return std::nullopt;
  return Page{it->name, it->mime, std::move(*bytes)};
}

}  // namespace mewrix::pages
