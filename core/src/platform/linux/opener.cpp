/*
 * Opens links, folders and files on the desktop, always through detached processes and never
 * through a shell. A URL goes to each $BROWSER command in turn until one starts, otherwise to
 * xdg-open. Folders go to xdg-open. A file is shown by the file manager over the session bus, or
 * else its parent folder is opened. Only the start of a process is checked, not whether the
 * program that was started succeeded.
 */
#include <gio/gio.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/detached.h"
#include "platform/linux/native.h"

namespace nv::platform::linux_impl {
namespace {

namespace fs = std::filesystem;

// Splits on runs of white space with no quoting, so no word can contain a blank.
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// $BROWSER is a colon-separated list of commands; "%s" in one stands for the URL,
// otherwise the URL is appended. Its words are split on blanks, never given to a shell.
std::vector<std::vector<std::string>> browser_commands(const std::string& browser_var, const std::string& url) {
  std::vector<std::vector<std::string>> commands;
  std::size_t start = 0;
  // Uses <= so that the segment after the last colon, or the whole string when it has no colon, is
  // read. For "a:b %s" with URL U, the commands are ["a","U"] and then ["b","U"]. Empty segments
  // such as the one in "a::b" are skipped.
  while (start <= browser_var.size()) {
    const std::size_t end = std::min(browser_var.find(':', start), browser_var.size());
    auto words = split_words(browser_var.substr(start, end - start));
    if (!words.empty()) {
      bool placed = false;
      for (auto& word : words)
        if (auto at = word.find("%s"); at != std::string::npos) {
          // Only the first "%s" within a word is replaced, but every word that contains one gets
          // the URL.
          word.replace(at, 2, url);
          placed = true;
        }
      if (!placed) words.push_back(url);
      commands.push_back(std::move(words));
    }
    start = end + 1;
  }
  return commands;
}

Status open_with_xdg(const std::string& target, const char* error_prefix) {
  // Prepends error_prefix to start_detached's reason; an xdg-open that starts and then fails is
  // not seen here.
  if (auto started = start_detached({"xdg-open", target}); !started) return fail(error_prefix + started.error());
  return ok_status();
}

// Returns the error's message, or the fallback when there is no error, and frees the error,
// leaving the pointer null.
std::string take_error(GError*& error, const char* fallback) {
  std::string reason = error ? error->message : fallback;
  g_clear_error(&error);
  return reason;
}

// org.freedesktop.FileManager1.ShowItems on the session bus; fails when no
// file manager answers.
Status show_item_over_dbus(const fs::path& file) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &error);
  if (!uri) return fail(take_error(error, "invalid path"));
  // A private connection: the shared one would end the program if the bus went away.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* bus =
      address ? g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &error) : nullptr;
  g_free(address);
  if (!bus) {
    g_free(uri);
    return fail(take_error(error, "no session bus"));
  }
  const gchar* uris[] = {uri, nullptr};
  // "(^ass)" packs the null-ended URI array as a string array, followed by an empty startup id;
  // the call waits at most 3000 ms.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
  // Freed only after the call, because uris points into this string.
  g_free(uri);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return fail(take_error(error, "no reply"));
  g_variant_unref(reply);
  return ok_status();
}

class XdgOpener final : public Opener {
 public:
  Status open_url(const std::string& url) override {
    // An empty BROWSER counts as unset.
    if (const char* browser = std::getenv("BROWSER"); browser && *browser) {
      std::string last_error;
      for (const auto& command : browser_commands(browser, url)) {
        auto started = start_detached(command);
        if (started) return ok_status();
        last_error = started.error();
      }
      // last_error stays empty only when BROWSER yields no command, for example when it holds only
      // colons and blanks; xdg-open is then used.
      if (!last_error.empty()) return fail(last_error);
    }
    // The reason alone: sign-in words it as "打开浏览器失败：…".
    return open_with_xdg(url, "");
  }

  Status open_folder(const fs::path& folder) override { return open_with_xdg(folder.string(), "无法打开文件夹："); }

  Status reveal_file(const fs::path& file) override {
    // The D-Bus failure reason is dropped; the fallback opens the parent folder, so the file is
    // not selected.
    if (show_item_over_dbus(file)) return ok_status();
    return open_folder(file.parent_path());
  }
};

}  // namespace

std::unique_ptr<Opener> make_opener() { return std::make_unique<XdgOpener>(); }

}  // namespace nv::platform::linux_impl
