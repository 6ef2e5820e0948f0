/*
 * Builds the page shown after a web process is gone and searches its HTML for the message, the
 * reason, the reload button and the escaped page address.
 */
#include "host/core/browser/crash_page.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

TEST(CrashPage, SaysWhatHappenedAndOffersAReloadOfThePage) {
  const std::string html = WebProcessGoneHtml("crashed", "orvex://app/r/web/index.html?a=1&b=2");
  EXPECT_NE(html.find("This page stopped working"), std::string::npos);
  EXPECT_NE(html.find("web process crashed"), std::string::npos);
  // The ampersand must arrive as &amp; for the attribute to read back as the original address.
  EXPECT_NE(html.find("data-page=\"orvex://app/r/web/index.html?a=1&amp;b=2\""), std::string::npos)
      << html;
  EXPECT_NE(html.find(">Reload</button>"), std::string::npos);

  // An address cannot break out of its attribute or add markup.
  const std::string hostile =
      WebProcessGoneHtml("<b>", "x\"><script>alert(1)</script><a href='y'>");
  // Both arguments carry markup, so the reason and the address are each shown to be escaped.
  EXPECT_EQ(hostile.find("<script>"), std::string::npos) << hostile;
  EXPECT_EQ(hostile.find("<b>"), std::string::npos);
  EXPECT_NE(hostile.find("x&quot;&gt;&lt;script&gt;"), std::string::npos);
  EXPECT_NE(hostile.find("&#39;y&#39;"), std::string::npos);
}

}  // namespace
}  // namespace orvex
