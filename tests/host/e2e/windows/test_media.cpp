/*
 * Supplies the media playback tests with files and with a page that judges them. One fixed list
 * drives both the copying and the page's script, so the findings in the title follow the list's
 * order.
 */
#include "test_media.h"

#include "tests/support/build_paths.h"

namespace orvex::e2e {

const std::vector<TestMediaFile>& TestMediaFiles() {
  static const std::vector<TestMediaFile> files{
      {"clip.webm", "video"}, {"clip.ogg", "video"}, {"tone.wav", "audio"}};
  return files;
}

bool MakeTestMedia(const fs::path& folder, std::string* error) {
  const fs::path made = OrvexBuildPath("TEST_MEDIA_DIR");
  std::error_code ec;
  // A failure here is not tested on its own: copy_file sets ec anew, so an unusable folder is
  // reported as the first file's copy error.
  fs::create_directories(folder, ec);
  for (const auto& file : TestMediaFiles()) {
    fs::copy_file(made / file.name, folder / file.name, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      if (error) *error = (made / file.name).string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

std::string MediaProbePage(const std::string& prefix) {
  std::string files = "[";
  // The trailing comma is valid in a JavaScript array; names go in unescaped, so they must hold no
  // quotes.
  for (const auto& f : TestMediaFiles()) files += "[\"" + f.name + "\", \"" + f.element + "\"],";
  files += "]";
  // Files are probed one at a time, and the title changes only after the last. Three time-outs of
  // 20 s make 60 s, within MediaTest's 90 s wait. A rejected play() is swallowed because onerror
  // or the timer still settles the probe.
  return R"(<!doctype html><meta charset="utf-8"><body><script>
const files = )" +
         files + R"(;
const prefix = ")" +
         prefix + R"(";
const found = [];
function probe([name, kind]) {
  return new Promise(resolve => {
    const media = document.createElement(kind);
    const end = what => { media.pause(); media.remove(); resolve(name + ":" + what); };
    const timer = setTimeout(() => end("timeout"), 20000);
    let seeking = false;
    media.muted = true;
    media.onerror = () => { clearTimeout(timer); end("error-" + (media.error && media.error.code)); };
    media.ontimeupdate = () => {
      if (seeking) return;
      seeking = true;
      media.currentTime = 3;
    };
    media.onseeked = () => {
      clearTimeout(timer);
      if (!media.currentSrc.startsWith("orvex://app/")) return end("src-" + media.currentSrc);
      if (Math.abs(media.currentTime - 3) > 0.3) return end("seek-at-" + media.currentTime);
      end("ok");
    };
    media.src = prefix + name;
    document.body.appendChild(media);
    media.play().catch(() => {});
  });
}
(async () => {
  for (const f of files) found.push(await probe(f));
  document.title = "media " + found.join(" ");
})();
</script>)";
}

}  // namespace orvex::e2e
