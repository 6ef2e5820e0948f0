/*
 * Cuts the text before counting, so the count never exceeds 50; exactly 50 characters disable the
 * counter although nothing was cut.
 */
#include "uninstaller/app/core/feedback_counter.h"

namespace orvex::uninstaller {

FeedbackCount CountFeedback(const std::wstring& text) {
  FeedbackCount result;
  result.text = text;
  if (text.size() > static_cast<size_t>(kFeedbackMaxChars)) {
    result.text.resize(kFeedbackMaxChars);
    result.cut = true;
  }
  result.count = static_cast<int>(result.text.size());
  result.enabled = result.count < kFeedbackMaxChars;
  return result;
}

}  // namespace orvex::uninstaller
