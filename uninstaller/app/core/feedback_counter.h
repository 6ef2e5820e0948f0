#pragma once
// The feedback page's word counter: the feedback text is held to 50
// characters, and the counter beside it shows how many there are.
#include <string>

namespace orvex::uninstaller {

inline constexpr int kFeedbackMaxChars = 50;

struct FeedbackCount {
  std::wstring text;    // the text the box is to hold: the first 50 characters
  int count = 0;        // what the counter shows
  bool cut = false;     // the text was longer and has to be put back shortened
  bool enabled = true;  // the counter is enabled only below the limit (red at it)
};

FeedbackCount CountFeedback(const std::wstring& text);

}  // namespace orvex::uninstaller
