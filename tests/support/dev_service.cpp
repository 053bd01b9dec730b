#include "support/dev_service.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace nv::test {
namespace {

// Reads without blocking and rescans all output seen after each chunk for a line starting "ready
// "; end of file or the child's exit throws, otherwise it polls every 20 ms until the limit, then
// throws with the output seen.
std::string read_ready_line(int fd, int pid, std::chrono::milliseconds limit) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  while (std::chrono::steady_clock::now() < deadline) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      seen.append(buf, static_cast<size_t>(n));
      std::istringstream lines(seen);
      for (std::string line; std::getline(lines, line);)
        if (line.rfind("ready ", 0) == 0) return line;
    } else if (n == 0 || waitpid(pid, nullptr, WNOHANG) == pid) {
      throw std::runtime_error("devservice/start ended before it was ready:\n" + seen);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  throw std::runtime_error("devservice/start was not ready in time:\n" + seen);
}

// curl write callback: appends the chunk and returns its full size so the transfer continues.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

// Multiplies test waits; unset, unparsable or non-positive values give 1.0, and "2" turns the 30 s
// start limit into 60 s.
double time_scale() {
  const char* v = std::getenv("NV_TEST_TIME_SCALE");
  double scale = v ? std::atof(v) : 1.0;
  return scale > 0 ? scale : 1.0;
}

// A function-local static, built on first call and destroyed at exit.
DevService& DevService::get() {
  static DevService instance;
  return instance;
}

DevService::DevService() {
  char tmpl[] = "/tmp/nv-devservice-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("cannot create a data folder for the stand-in service");
  data_dir_ = tmpl;
  const std::string start = std::string(NV_SOURCE_DIR) + "/devservice/start";

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    // Its own process group lets the destructor signal the start script's children together with
    // it.
    setpgid(0, 0);
    // A test binary killed from outside runs no destructor; the service must not outlive it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    // execl returns only on failure; exit 127 then closes the pipe, which read_ready_line reports.
    execl(start.c_str(), start.c_str(), "--data", data_dir_.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent drops its write end so end of file arrives once the child's side closes.
  close(out[1]);
  // Keep reading its output in the background so the pipe never fills up.
  const auto ready = read_ready_line(out[0], pid_, std::chrono::milliseconds(static_cast<int>(30000 * time_scale())));
  std::thread([fd = out[0]] {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char buf[4096];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
    close(fd);
  }).detach();

  // The ready line holds a word, the API base, the dashboard base and the CA file, in that order.
  std::istringstream words(ready);
  std::string word, ca;
  words >> word >> api_base >> dash_base >> ca;
  ca_file = ca;
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

DevService::~DevService() {
  if (pid_ > 0) {
    // Terminates the whole group, then the child itself, and reaps it.
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  std::filesystem::remove_all(data_dir_, ec);
}

Json DevService::control(const std::string& method, const std::string& path, const Json& body) const {
  CURL* curl = curl_easy_init();
  std::string answer;
  const std::string url = api_base + path;
  const std::string payload = body.is_null() ? std::string() : body.dump();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
  // Every method but GET sends the payload, an empty string when body is null.
  if (method != "GET") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  const CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // Only transport failures throw; an HTTP error status still returns its answer.
  if (rc != CURLE_OK) throw std::runtime_error("test control " + path + " failed: " + curl_easy_strerror(rc));
  // An answer that is not JSON comes back as a null Json instead of throwing.
  return Json::parse(answer, nullptr, false).is_discarded() ? Json() : Json::parse(answer);
}

void DevService::reset() const { control("POST", "/__dev/reset"); }

}  // namespace nv::test
