#include "host/framework/browser/document_ready.h"

#include <string>

namespace orvex {

void ReportMainDocumentReady(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler(content, kDocumentReadyMessage);
  // Runs in the main frame before the page's own scripts; a document that
  // is already past loading when it runs reports at once.
  const std::string source =
      std::string("(function () {\n") +
      "  var report = function () {\n"
      "    window.webkit.messageHandlers." +
      kDocumentReadyMessage +
      ".postMessage(0);\n"
      "  };\n"
      "  if (document.readyState === 'loading')\n"
      "    document.addEventListener('DOMContentLoaded', report, {once: true});\n"
      "  else\n"
      "    report();\n"
      "})();\n";
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace orvex
