/*
 * Tests the log facility installed into a fresh folder: lines at info and above from the app, frpc
 * and sso loggers all land in one file named after the product, each tagged with its logger's
 * name, while debug lines are dropped. It then writes past the size limit to show the file rotates
 * to a numbered generation, and finally reinstalls with no folder.
 */
#include <gtest/gtest.h>

#include "base/log.h"
#include "unit/fakes/temp_dir.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

TEST(LogFacility, InfoAndAboveGoToTheProductFileUnderEachTargetAndRotate) {
  testing::TempDir dir;
  const fs::path folder = dir / "logs";  // created by the facility
  log::install_log_facility(folder, "Norvane");
  log::app()->info("app line {}", 1);
  log::frpc()->warn("[frpc] frpc line");
  log::sso()->debug("[sso] hidden");
  log::sso()->error("[sso] sso line");

  const std::string text = testing::read_file(folder / "Norvane.log");
  EXPECT_NE(text.find("[info] [norvane_client_v2_lib] app line 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[warning] [norvane_client_v2_lib::frpc] [frpc] frpc line\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[error] [norvane_client_v2_lib::sso] [sso] sso line\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("hidden"), std::string::npos) << text;

  // 50 lines of 1000 bytes is over 50000 bytes; the live file must stay at most 40000 and a ".1"
  // generation must exist, so it rotated.
  for (int i = 0; i < 50; ++i) log::app()->info("{}", std::string(1000, 'x'));
  EXPECT_LE(fs::file_size(folder / "Norvane.log"), 40000u);
  EXPECT_TRUE(fs::exists(folder / "Norvane.1.log"));

  // Reinstalling before TempDir is removed keeps later tests from logging into a deleted folder.
  log::install_log_facility(std::nullopt, "Norvane");  // back to standard output only
}

}  // namespace
}  // namespace nv
