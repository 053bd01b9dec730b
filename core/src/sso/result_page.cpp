/*
 * Builds the self-contained page the browser shows after the sign-in callback by copying one HTML
 * template and filling its three placeholders according to `success`. {{STATE}} becomes the class
 * state-ok or state-fail on the root element, and the stylesheet and script key off that class.
 * Failure swaps the accent colours and the icon, and only success adds the pulse ring and the
 * script that tries to close the tab.
 */
#include "sso/result_page.h"

#include <string_view>

namespace nv::sso {
namespace {

constexpr std::string_view kTemplate = R"HTML(<!DOCTYPE html>
<html lang="zh-CN" class="nv-result state-{{STATE}}">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>Norvane · {{TITLE}}</title>
<link rel="icon" href="data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 32 32'%3E%3Crect width='32' height='32' rx='8' fill='%23111827'/%3E%3Cpath d='M10 23V9l12 14V9' fill='none' stroke='white' stroke-width='3' stroke-linecap='round' stroke-linejoin='round'/%3E%3C/svg%3E">
<style>
  :root {
    --accent: #12a150; --accent-bg: #e7f7ee;
    --page: #f5f6f8; --card: #ffffff; --text: #111827; --muted: #6b7280; --line: #e5e7eb;
  }
  .state-fail { --accent: #e5484d; --accent-bg: #fdecec; }
  @media (prefers-color-scheme: dark) {
    :root { --accent: #3ecf8e; --accent-bg: rgba(62, 207, 142, 0.15);
            --page: #0b0d12; --card: #151922; --text: #f3f4f6; --muted: #9ca3af; --line: #262b36; }
    .state-fail { --accent: #ff6369; --accent-bg: rgba(255, 99, 105, 0.15); }
  }
  * { box-sizing: border-box; }
  html, body { height: 100%; margin: 0; }
  body {
    display: flex; align-items: center; justify-content: center; padding: 1.5em;
    background: var(--page); color: var(--text);
    font: clamp(16px, 0.9vw + 12px, 27px)/1.6 system-ui, -apple-system, "Segoe UI", "PingFang SC",
          "Microsoft YaHei", "Noto Sans CJK SC", sans-serif;
  }
  .card {
    width: 100%; max-width: 28em; padding: 2.2em 2em 1.4em; text-align: center;
    background: var(--card); border: 1px solid var(--line); border-radius: 1em;
    box-shadow: 0 0.6em 2em rgba(0, 0, 0, 0.08);
  }
  .badge {
    position: relative; width: 4.2em; height: 4.2em; margin: 0 auto 1.2em; border-radius: 50%;
    display: flex; align-items: center; justify-content: center;
    background: var(--accent-bg); color: var(--accent);
    animation: pop 0.45s cubic-bezier(0.2, 1.4, 0.4, 1) both;
  }
  .badge svg { width: 2.2em; height: 2.2em; }
  .badge path { fill: none; stroke: currentColor; stroke-width: 3; stroke-linecap: round; stroke-linejoin: round;
                stroke-dasharray: 48; stroke-dashoffset: 0; animation: draw 0.5s ease-out 0.25s both; }
  .state-ok .icon-fail, .state-fail .icon-ok { display: none; }
  .state-ok .badge::after {
    content: ""; position: absolute; inset: 0; border-radius: 50%; border: 2px solid var(--accent);
    opacity: 0; animation: pulse 1.2s ease-out 0.6s 1 both;
  }
  h1 { margin: 0 0 0.4em; font-size: 1.45em; font-weight: 650; animation: rise 0.4s ease-out 0.35s both; }
  .tip { margin: 0 0 1.8em; color: var(--muted); animation: rise 0.4s ease-out 0.45s both; }
  footer {
    display: flex; align-items: center; justify-content: center; gap: 0.4em;
    padding-top: 1em; border-top: 1px solid var(--line); color: var(--muted); font-size: 0.8em;
    animation: rise 0.4s ease-out 0.55s both;
  }
  footer svg { width: 1.3em; height: 1.3em; }
  footer b { color: var(--text); }
  @keyframes pop { from { transform: scale(0.4); opacity: 0; } to { transform: scale(1); opacity: 1; } }
  @keyframes draw { from { stroke-dashoffset: 48; } to { stroke-dashoffset: 0; } }
  @keyframes pulse { from { transform: scale(1); opacity: 0.6; } to { transform: scale(1.6); opacity: 0; } }
  @keyframes rise { from { transform: translateY(0.5em); opacity: 0; } to { transform: none; opacity: 1; } }
  @media (prefers-reduced-motion: reduce) {
    *, *::before, *::after { animation: none !important; transition: none !important; }
    .state-ok .badge::after { display: none; }
  }
</style>
</head>
<body>
<main class="card">
  <div class="badge" aria-hidden="true">
    <svg class="icon-ok" viewBox="0 0 24 24"><path d="M5 12.5l4.5 4.5L19 7.5"/></svg>
    <svg class="icon-fail" viewBox="0 0 24 24"><path d="M6.5 6.5l11 11M17.5 6.5l-11 11"/></svg>
  </div>
  <h1>{{TITLE}}</h1>
  <p class="tip" id="tip">{{TIP}}</p>
  <footer>
    <svg viewBox="0 0 32 32" aria-hidden="true"><rect width="32" height="32" rx="8" fill="currentColor"/><path d="M10 23V9l12 14V9" fill="none" stroke="var(--card)" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/></svg>
    <span><b>Norvane</b> · 诺凡内网穿透</span>
  </footer>
</main>
<script>
  if (document.documentElement.classList.contains("state-ok")) {
    window.addEventListener("load", function () {
      setTimeout(function () {
        window.close();
        // Browsers keep tabs a script did not open; say so instead of waiting forever.
        setTimeout(function () {
          document.getElementById("tip").textContent = "客户端将自动进入控制台，您可以关闭此页面";
        }, 400);
      }, 1800);
    });
  }
</script>
</body>
</html>
)HTML";

// Replaces every occurrence, because {{TITLE}} appears twice: in the <title> and in the <h1>.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so text just inserted is never searched again,
  // even if it contains `from`.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

// The page depends on `success` alone; all three values are fixed literals, so nothing from the
// callback reaches the page.
std::string render_result_page(bool success) {
  std::string page(kTemplate);
  // Must match the .state-ok and .state-fail selectors and the script's classList check in the
  // template.
  replace_all(page, "{{STATE}}", success ? "ok" : "fail");
  replace_all(page, "{{TITLE}}", success ? "登录成功" : "登录失败");
  // On success the script later replaces this tip if the tab stays open; the failure tip is final.
  replace_all(page, "{{TIP}}", success ? "客户端将自动进入控制台，本页面即将自动关闭" : "授权未完成，请返回 Norvane 客户端重新尝试");
  return page;
}

}  // namespace nv::sso
