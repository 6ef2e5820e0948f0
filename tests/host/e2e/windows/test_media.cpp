#include "test_media.h"

namespace orvex::e2e {

const std::vector<TestMediaFile>& TestMediaFiles() {
  static const std::vector<TestMediaFile> files{
      {"clip.webm", "video"}, {"clip.ogg", "video"}, {"tone.wav", "audio"}};
  return files;
}

bool MakeTestMedia(const fs::path& folder, std::string* error) {
  fs::create_directories(folder);
  const std::string video =
      "videotestsrc num-buffers=100 ! video/x-raw,width=160,height=120,framerate=25/1";
  const std::string audio = "audiotestsrc num-buffers=172 ! audioconvert";  // 1024 samples each
  const std::vector<std::string> pipelines{
      video + " ! vp8enc deadline=1 ! queue ! webmmux name=m ! filesink location=" +
          (folder / "clip.webm").string() + " " + audio + " ! vorbisenc ! queue ! m.",
      video + " ! theoraenc ! queue ! oggmux name=m ! filesink location=" +
          (folder / "clip.ogg").string() + " " + audio + " ! vorbisenc ! queue ! m.",
      audio + " ! audio/x-raw,format=S16LE,channels=1,rate=44100 ! wavenc ! filesink location=" +
          (folder / "tone.wav").string()};
  for (const auto& pipeline : pipelines) {
    const CommandResult made =
        RunCommand({"/bin/sh", "-c", "gst-launch-1.0 -q " + pipeline + " 2>&1"});
    if (made.exitCode != 0) {
      if (error) *error = "gst-launch-1.0 " + pipeline + ": " + made.out;
      return false;
    }
  }
  return true;
}

std::string MediaProbePage(const std::string& prefix) {
  std::string files = "[";
  for (const auto& f : TestMediaFiles()) files += "[\"" + f.name + "\", \"" + f.element + "\"],";
  files += "]";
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
