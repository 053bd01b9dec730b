#pragma once
#include <filesystem>
#include <string>

#include "base/result.h"

namespace nv::platform {

// System browser and file manager.
class Opener {
 public:
  virtual ~Opener() = default;
  // Fails with the reason alone (no prefix): callers word the failure.
  virtual Status open_url(const std::string& url) = 0;
  virtual Status open_folder(const std::filesystem::path& folder) = 0;
  // Shows the file selected in the file manager where it can, else opens its folder.
  virtual Status reveal_file(const std::filesystem::path& file) = 0;
};

}  // namespace nv::platform
