/*
 * Sorts addresses by scheme and limits openings with a sliding window of grant times.
 */
#include "host/core/browser/new_window_rules.h"

#include <string>

#include "host/core/browser/package_uri.h"

namespace orvex {

NewWindowTarget ClassifyNewWindowTarget(std::string_view uri) {
  // A file address with a foreign host has no local path, so it falls through to Refused.
  if (LocalPathOfUri(uri, kPackageScheme) || LocalPathOfUri(uri, "file"))
    return NewWindowTarget::ProgramWindow;
  const size_t colon = uri.find(':');
  if (colon == std::string_view::npos) return NewWindowTarget::Refused;
  std::string scheme(uri.substr(0, colon));
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (scheme == "http" || scheme == "https" || scheme == "mailto")
    return NewWindowTarget::DefaultProgram;
  return NewWindowTarget::Refused;
}

// nowMs must not run backwards. With count 2 and period 1000, grants at 0 and 400 refuse 900 and
// allow 1000; refusals are not recorded.
bool OpenLimit::Take(int64_t nowMs) {
  while (!granted_.empty() && nowMs - granted_.front() >= periodMs_) granted_.pop_front();
  if (granted_.size() >= count_) return false;
  granted_.push_back(nowMs);
  return true;
}

}  // namespace orvex
