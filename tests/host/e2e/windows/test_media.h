#pragma once
// Real media files for the playback tests, encoded once per build with
// GStreamer's encoders (make_test_media.sh): four seconds each.
#include <string>
#include <vector>

#include "harness.h"

namespace orvex::e2e {

struct TestMediaFile {
  std::string name;     // file name: "clip.webm", "clip.ogg", "tone.wav"
  std::string element;  // "video" or "audio"
};

// The files, in the order MakeTestMedia copies them.
const std::vector<TestMediaFile>& TestMediaFiles();

// Copies every file into `folder`; false (with the reason in `error`) when
// one cannot be copied.
bool MakeTestMedia(const fs::path& folder, std::string* error);

// A page that plays each file of TestMediaFiles() from `prefix` in turn
// (its first timeupdate, then a seek to 3 s) and puts its findings in the
// title: "media clip.webm:ok clip.ogg:ok tone.wav:ok", or a file's fault
// ("error-4", "timeout", "seek-at-0.5", "src-<currentSrc>").
std::string MediaProbePage(const std::string& prefix);

}  // namespace orvex::e2e
