#include "host/core/browser/crash_page.h"

namespace orvex {
namespace {

// Escaped for both text and a double-quoted attribute.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string WebProcessGoneHtml(std::string_view reason, std::string_view pageUri) {
  const std::string page = EscapeHtml(pageUri);
  // The address goes into a data attribute, never into script text, so no
  // address can close the script.
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Page stopped</title>"
         "<style>body{font:15px sans-serif;margin:2em;color:#222;background:#fff}"
         "button{font:inherit;padding:.4em 1.2em}</style></head><body>"
         "<h1>This page stopped working</h1>"
         "<p>Its web process " +
         EscapeHtml(reason) +
         " several times in a short while, so it was not loaded again.</p>"
         "<p><code>" +
         page + "</code></p><button id=\"reload\" data-page=\"" + page +
         "\" onclick=\"location.href = this.dataset.page\">Reload</button></body></html>";
}

}  // namespace orvex
