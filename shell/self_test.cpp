#include "self_test.h"

#include <QFile>
#include <cstdio>
#include <cstring>

namespace nv::shell {
namespace {

// The page, the bridge script (with Qt WebChannel's own part, read from that library)
// and the window icon: a start-up that finds one missing shows nothing.
constexpr const char* kResources[] = {":/ui/index.html", ":/shell/bridge.js", ":/qtwebchannel/qwebchannel.js",
                                      ":/shell/icons/32x32.png"};

bool readable(const char* name) {
  QFile file(QString::fromLatin1(name));
  return file.open(QIODevice::ReadOnly) && !file.readAll().isEmpty();
}

}  // namespace

bool wants_self_test(int argc, char** argv) { return argc == 2 && std::strcmp(argv[1], "--self-test") == 0; }

int run_self_test(const std::string& version) {
  for (const char* name : kResources) {
    if (!readable(name)) {
      std::fprintf(stderr, "自检失败：无法读取内置资源 %s\n", name);
      return 1;
    }
  }
  std::printf("%s\n", version.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace nv::shell
