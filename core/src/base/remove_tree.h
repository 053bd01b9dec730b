#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace nv {

struct RemovalFailure {
  std::filesystem::path path;
  std::string reason;
};

// Deletes `root` with everything below it, carrying on past entries that cannot
// be deleted; returns those entries. A missing root is no failure. Links are
// deleted, never followed.
std::vector<RemovalFailure> remove_tree(const std::filesystem::path& root);

}  // namespace nv
