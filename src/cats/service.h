#pragma once
// What the application needs of the pet catalogue.
#include <string>

namespace mewrix::cats {

// The pet catalogue.
class Cats {
 public:
  virtual ~Cats() = default;
  // Built-in and stored pets as the compact JSON array the pages read.
  virtual std::string list_all_cats_json() = 0;
  virtual std::string normalize_cat_id(const std::string& text) = 0;
  virtual bool is_known_cat_id(const std::string& text) = 0;
};

}  // namespace mewrix::cats
