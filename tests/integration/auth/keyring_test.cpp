/*
 * Tests the credential store against a real Secret Service. The SecretServiceStore tests run shell
 * scripts that start this same binary again, filtered to KeyringStep.Run. NV_KEYRING_STEP picks
 * the step, and KeyringStep.Run is skipped when the variable is absent. The steps depend on each
 * other's effects, so they must run in the script's order. The shell's -e ends the script non-zero
 * at the first failing step.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "auth/session_store.h"
#include "platform/linux/native.h"
#include "unit/fakes/temp_dir.h"

// The real Secret Service: gnome-keyring inside its own D-Bus session, with a
// fresh login collection in a temporary HOME. Each step runs in a separate
// process (this binary again), so restoring really happens after a restart.
namespace nv {
namespace {

const char* step() { return std::getenv("NV_KEYRING_STEP"); }

TEST(KeyringStep, Run) {
  if (!step()) GTEST_SKIP() << "runs only as a child of SecretServiceStore tests";
  auto store = platform::linux_impl::make_credential_store();
  ASSERT_TRUE(store);
  auth::Session session;
  const std::string what = step();

  if (what == "save") {
    // The collection is new, so a restore must find nothing before the save.
    EXPECT_FALSE(auth::restore_session(session, store.get())) << "a fresh keyring holds nothing";
    auto saved = auth::save_secret_key(session, store.get(), "nvk_keyring_test_1");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(session.key.get(), "nvk_keyring_test_1");
  } else if (what == "restore-then-clear") {
    EXPECT_TRUE(auth::restore_session(session, store.get()));
    EXPECT_EQ(session.key.get(), "nvk_keyring_test_1");
    auto cleared = auth::clear_session(session, store.get());
    ASSERT_TRUE(cleared) << cleared.error();
    // Clearing a second time checks that deleting an absent item still succeeds.
    auto again = auth::clear_session(session, store.get());
    ASSERT_TRUE(again) << "deleting a missing item is not an error: " << again.error();
    EXPECT_EQ(session.key.get(), std::nullopt);
  } else if (what == "gone") {
    EXPECT_FALSE(auth::restore_session(session, store.get()));
  } else if (what == "empty-password") {
    auto entry = store->open(auth::kCredentialService, auth::kCredentialAccount);
    ASSERT_TRUE(entry) << entry.error();
    // An item holding an empty password counts as no session, and the key stays unset.
    ASSERT_TRUE((*entry)->write(""));
    EXPECT_FALSE(auth::restore_session(session, store.get()));
    EXPECT_EQ(session.key.get(), std::nullopt);
  } else if (what == "no-service") {
    EXPECT_FALSE(auth::restore_session(session, store.get()));
    // With no reachable bus, saving fails with the keyring-initialisation prefix, and the session
    // stays signed out.
    auto saved = auth::save_secret_key(session, store.get(), "nvk_never_stored");
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("钥匙串初始化失败：")) << saved.error();
    EXPECT_EQ(session.key.get(), std::nullopt);
  } else {
    FAIL() << "unknown step " << what;
  }
}

struct ShellRun {
  int status = -1;
  std::string output;
};

std::string self_exe() {
  std::array<char, 4096> path{};
  // readlink adds no terminator, so the returned length n bounds the string. A failure gives an
  // empty path.
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  return n > 0 ? std::string(path.data(), static_cast<size_t>(n)) : std::string();
}

// Runs `script` with this test binary as $1 and `env` added to the environment.
ShellRun run_shell(const std::string& script, const std::vector<std::string>& env) {
  const std::string exe = self_exe();
  int out[2];
  // If the pipe cannot be made, the default ShellRun is returned with status -1.
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // In the child, both output streams go into the pipe, so a failing step's whole output reaches
    // the test message.
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    // Inside the script, $0 is "sh" and $1 is the path of this test binary.
    execl("/bin/sh", "sh", "-c", script.c_str(), "sh", exe.c_str(), static_cast<char*>(nullptr));
    // This line runs only if exec failed. _exit skips the parent's exit handlers in the forked
    // child.
    _exit(127);
  }
  // The parent must close its copy of the write end, or read would never see end of file.
  close(out[1]);
  ShellRun run;
  std::array<char, 4096> buf{};
  for (ssize_t n; (n = read(out[0], buf.data(), buf.size())) > 0;) run.output.append(buf.data(), static_cast<size_t>(n));
  close(out[0]);
  // status holds the raw wait status, which the tests decode with WIFEXITED and WEXITSTATUS.
  waitpid(pid, &run.status, 0);
  return run;
}

TEST(SecretServiceStore, SurvivesARestartAndDeletesCleanly) {
  if (access("/usr/bin/gnome-keyring-daemon", X_OK) != 0 || access("/usr/bin/dbus-run-session", X_OK) != 0)
    GTEST_SKIP() << "gnome-keyring or dbus-run-session is not installed";
  testing::TempDir home;
  const std::string exe = self_exe();
  // The path is quoted because it is placed inside the single-quoted sh -ec script.
  const std::string child = "'" + exe + "' --gtest_filter=KeyringStep.Run";
  // dbus-run-session gives a private session bus. The daemon is unlocked with a fixed password and
  // prints environment lines, which export takes in. Between steps, secret-tool checks what the
  // save step stored.
  const std::string script =
      "exec dbus-run-session -- sh -ec '"
      "export $(echo -n pw | gnome-keyring-daemon --unlock --replace --components=secrets | xargs); "
      "NV_KEYRING_STEP=save " + child + "; "
      "test \"$(secret-tool lookup service com.norvane.client account secret_key)\" = nvk_keyring_test_1; "
      "NV_KEYRING_STEP=restore-then-clear " + child + "; "
      "NV_KEYRING_STEP=gone " + child + "; "
      "NV_KEYRING_STEP=empty-password " + child + "'";
  // HOME and the XDG folders point into the temporary folder, so the keyring starts empty there.
  const ShellRun run = run_shell(script, {"HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                     "XDG_RUNTIME_DIR=" + home.path().string()});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
}

TEST(SecretServiceStore, WithoutAnyServiceTheProgramStaysSignedOut) {
  testing::TempDir home;
  // A bus address at a path that does not exist and an empty DISPLAY leave no Secret Service to
  // reach.
  const ShellRun run = run_shell("NV_KEYRING_STEP=no-service exec \"$1\" --gtest_filter=KeyringStep.Run",
                            {"HOME=" + home.path().string(), "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus",
                             "DISPLAY="});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
  // Having no .config folder in HOME shows that no file was written as a fallback store.
  EXPECT_FALSE(std::filesystem::exists(home / ".config")) << "nothing is written in place of the store";
}

}  // namespace
}  // namespace nv
