#pragma once
// SHA-256 (FIPS 180-4) as the release descriptions write it: 64 lower-case
// hexadecimal digits.
#include <string>
#include <string_view>

#include <openssl/evp.h>

namespace mewrix::updater {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view data);
  // The digest of everything given so far; the object is finished afterwards.
  std::string hex();

 private:
  EVP_MD_CTX* ctx_;
};

std::string sha256_hex(std::string_view data);

}  // namespace mewrix::updater
