#pragma once
#include <filesystem>
#include <string_view>

#include "base/result.h"

// Checks of an unpacked version before `current` points at it: a signed package can
// still hold a program that cannot start, and the relaunch would leave nothing working.
namespace nv::update {

// Every symbolic link below `tree` resolves, by where it leads and not by its text,
// to a place inside `tree`.
Status check_links_inside(const std::filesystem::path& tree);

// `program` can start on this machine, and `program --self-test` ends in time with
// exit code 0 after printing `version`.
Status check_program_runs(const std::filesystem::path& program, std::string_view version);

}  // namespace nv::update
