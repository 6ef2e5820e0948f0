// A real web application from a Debian package under the real host: pdf.js
// (libjs-pdf) renders a small PDF from app.pkg with its documented worker.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "harness.h"

namespace orvex::e2e {
namespace {

const fs::path kPdfJs = "/usr/share/javascript/pdf/build";

// Without a display the test is skipped, not failed.
class PdfViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

// A one-page PDF holding a black 200 x 100 rectangle, with a correct
// cross-reference table.
std::string SmallPdf() {
  // Black fill, then a rectangle from (50, 50) to (250, 150). It lies wholly inside the 300 x 200
  // page on whole points, so at scale 1 no edge pixel is half covered.
  const std::string content = "0 0 0 rg 50 50 200 100 re f\n";
  // The order matters: entry i becomes object i + 1, and references such as "2 0 R" count on that.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it points at its number: the first is 9, the length
    // of the header line, and the second 58.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // Four objects give "0 5", as entry 0, the head of the free list, is counted as well.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    // An entry must be exactly 20 bytes, including the space and newline at its end; with the
    // closing null that is 21, which fits. Offset 9 becomes "0000000009 00000 n ".
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  // Size counts entry 0 too, and startxref gives the offset of the word "xref", from which a
  // reader finds the table.
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

TEST_F(PdfViewerTest, PdfJsRendersFromThePackageWithItsWorker) {
  if (!fs::exists(kPdfJs / "pdf.js")) GTEST_SKIP() << "libjs-pdf is not installed";
  Sandbox box("pdfjs");
  box.InstallHost();
  // The application is put together outside the resource directory, which receives only app.pkg,
  // so the page, the worker and the PDF have to come out of the package.
  const fs::path app = box.Root() / "app";
  fs::create_directories(app);
  fs::copy_file(kPdfJs / "pdf.js", app / "pdf.js");
  fs::copy_file(kPdfJs / "pdf.worker.js", app / "pdf.worker.js");
  box.WriteFile("app/doc.pdf", SmallPdf());
  box.WriteFile("app/preload.json",
                R"({"MainWindow": {"url": "./index.html", "Width": 400, "Height": 300}})");
  // Success and error captions both begin with "pdf ", which the wait below relies on. The ink
  // count tests alpha as well as red, because an untouched canvas pixel is transparent black and
  // would otherwise count as ink.
  box.WriteFile("app/index.html", R"PAGE(<!doctype html><body><canvas id="c"></canvas>
<script src="pdf.js"></script><script>
pdfjsLib.GlobalWorkerOptions.workerSrc = "pdf.worker.js";
(async () => {
  try {
    const task = pdfjsLib.getDocument("doc.pdf");
    const doc = await task.promise;
    // pdf.js falls back to parsing on the page's own thread when its worker
    // cannot start; only a real one counts.
    const worker = task._worker && task._worker._webWorker ? "real" : "fake";
    const page = await doc.getPage(1);
    const viewport = page.getViewport({scale: 1});
    const canvas = document.getElementById("c");
    canvas.width = viewport.width;
    canvas.height = viewport.height;
    const context = canvas.getContext("2d");
    await page.render({canvasContext: context, viewport}).promise;
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let ink = 0;
    for (let i = 0; i < pixels.length; i += 4) if (pixels[i + 3] > 0 && pixels[i] < 64) ink++;
    document.title = "pdf pages=" + doc.numPages + " worker=" + worker + " ink=" + ink;
  } catch (e) {
    document.title = "pdf error " + e;
  }
})();
</script>)PAGE");
  const auto packed =
      RunProgram({ORVEX_PACK_EXE, "build", app.string(), (box.Resource() / "app.pkg").string()});
  ASSERT_EQ(packed.exitCode, 0) << packed.out;
  Child orvex({box.Program().string()});
  const auto window = WaitForVisibleWindow(orvex.Pid());
  ASSERT_TRUE(window.has_value()) << orvex.Stderr();
  std::string caption;
  // Any "pdf " caption ends the wait, so a script error is reported by the comparison at once. The
  // last caption read is kept if the wait runs out.
  WaitUntil([&] {
    caption = WindowName(*window);
    return caption.rfind("pdf ", 0) == 0;
  });
  // The rectangle is 200 x 100 points, drawn at one pixel per point.
  EXPECT_EQ(caption, "pdf pages=1 worker=real ink=20000") << orvex.Stderr();
  kill(orvex.Pid(), SIGTERM);
  orvex.WaitExit();
}

}  // namespace
}  // namespace orvex::e2e
