// The trust boundary in the real Orvex: every frame is judged by its own
// origin, and no page, frame, link or notice borrows another's rights.
// Origins are HTTP servers on loopback with different ports; preload.json trusts
// two of them and narrows one. Pages report by loading an image from the
// untrusted server (any page can), so the test reads what each frame saw
// from that server's request log, and what a frame did from the disk.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "host/wire/percent_encoding.h"

namespace orvex::e2e {
namespace {

// Every page of the test, at every origin: probes the bridge (a read it
// may be given and a write no narrowed origin is given), reports, and does
// what its query asks.
constexpr char kProbePage[] = R"PAGE(<!doctype html><meta charset="utf-8"><body><script>
const q = new URLSearchParams(location.search);
const label = q.get("label") || "?";
const R = q.get("r"), OUT = q.get("out");
document.title = label;
function send(what) {
  return new Promise((done) => {
    const img = new Image();
    img.onload = img.onerror = done;
    img.src = R + "/r/" + encodeURIComponent(label + " " + what);
  });
}
function bridgeProbe() {
  if (typeof SYS !== "function") return "nobridge";
  const v = SYS("GetVersion");
  const w = IO("WriteFile", OUT + "/" + label, "x");
  return "get=" + (v === null ? "refused" : "answered") + " write=" + (w === true ? "answered" : "refused");
}
window.onNotice = (n) => send("notice " + typeof n + " " + JSON.stringify(n));
window.onOut = (d) => send("out " + decodeURIComponent(d.replace(/\+/g, " ")).trim());
window.onDl = () => send("downloaded");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const acts = {
  probe: () => send(bridgeProbe()),
  frames: () => {
    for (const c of q.getAll("child")) {
      const f = document.createElement("iframe");
      f.src = c;
      document.body.appendChild(f);
    }
  },
  open: () => {
    for (const c of q.getAll("open")) window.open(c);
    send("opens asked");
  },
  openwin: () => {
    for (const c of q.getAll("win")) APPWINDOW("OpenWindow", c, {Left: 0, Top: 0, Right: 200, Bottom: 150}, false);
  },
  nav: () => setTimeout(() => { location.href = q.get("nav"); }, 200),
  images: () => {
    for (const src of q.getAll("img")) {
      const img = new Image();
      img.onload = () => send("img " + src + " load");
      img.onerror = () => send("img " + src + " error");
      img.src = src;
    }
  },
  register: () => send("register " + CHANNEL("RegisterNotifyReceiver", "onNotice")),
  notices: () => {
    const evil = '0);IO("WriteFile","' + OUT + '/notice","x");(0';
    send("sent " + [CHANNEL("Broadcast", evil), CHANNEL("Broadcast", "plain text"),
                    CHANNEL("Broadcast", '{"o":1}')].join(","));
  },
  baddl: () => {
    const name = 'IO("WriteFile","' + OUT + '/cbname","x"); void';
    send("baddl " + NET("AsyncDownload", R + "/ten.bin", OUT + "/dl1", name));
  },
  waitdl: async () => {
    while (!IO("FileExists", OUT + "/dl1")) await sleep(50);
    NET("AsyncDownload", R + "/ten.bin", OUT + "/dl2", "onDl");
  },
  badrun: () => {
    const name = 'IO("WriteFile","' + OUT + '/startname","x"); void';
    SYS("AsyncStartRun", "echo hi", OUT, false, name, "onOut");
  },
  startrun: () => SYS("AsyncStartRun", "sh -c 'sleep 1; echo late'", OUT, false, "", "onOut"),
  ready: () => { send("ready"); parent.postMessage("ready", "*"); },
  afterready: () => window.addEventListener("message", () => {
    send("broadcast " + CHANNEL("Broadcast", '{"b":1}'));
    SYS("AsyncStartRun", "sh -c 'sleep 2; echo mine'", OUT, false, "", "onOut");
  }),
  links: async () => {
    const a = document.createElement("a");
    a.href = q.get("away");
    document.body.appendChild(a);
    a.click();
    while (!IO("FileExists", q.get("record"))) await sleep(50);
    await send("stayed " + location.href.startsWith("orvex://app/"));
    a.href = q.get("trusted");
    a.click();
  },
};
for (const a of (q.get("act") || "probe").split(",")) if (acts[a]) acts[a]();
</script>)PAGE";

// A 1 x 1 red PNG.
const std::string kRedPixel(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00"
    "\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf"
    "\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    69);

std::string Encode(const std::string& text) { return bridge::PercentEncoded(text); }

std::string Decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

using Query = std::vector<std::pair<std::string, std::string>>;

class TrustBoundaryE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    box_ = std::make_unique<Sandbox>("trust");
    box_->InstallHost();
    for (const char* name : {"narrow", "wide", "untrusted"}) {
      const fs::path root = box_->Root() / name;
      fs::create_directories(root);
      testing::WriteFileBytes(root / "probe.html", kProbePage);
      testing::WriteFileBytes(root / "ten.bin", "0123456789");
      auto server = std::make_unique<Child>(
          std::vector<std::string>{"/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind",
                                   "127.0.0.1", "--directory", root.string()});
      const auto banner = server->ReadLine();
      std::smatch port;
      ASSERT_TRUE(banner && std::regex_search(*banner, port, std::regex("port (\\d+)")))
          << server->Stderr();
      ports_[name] = port[1].str();
      servers_[name] = std::move(server);
    }
    out_ = box_->Root() / "out";
    fs::create_directories(out_);
    box_->WriteFile("resource/probe.html", kProbePage);
    testing::WriteFileBytes(box_->Resource() / "pic.png", kRedPixel);
  }
  void TearDown() override {
    if (orvex_) {
      kill(orvex_->Pid(), SIGTERM);
      orvex_->WaitExit();
    }
  }

  std::string Origin(const std::string& server) const {
    return "http://127.0.0.1:" + ports_.at(server);
  }
  // The probe page of an origin ("package" or a server's name).
  std::string Page(const std::string& where, const std::string& label, const std::string& act,
                   const Query& more = {}) const {
    std::string url;
    if (where == "package")
      url = "orvex://app" + (box_->Resource() / "probe.html").string();
    else
      url = Origin(where) + "/probe.html";
    url += "?label=" + Encode(label) + "&act=" + Encode(act) + "&r=" + Encode(Origin("untrusted")) +
           "&out=" + Encode(out_.string());
    for (const auto& [key, value] : more) url += "&" + key + "=" + Encode(value);
    return url;
  }
  // Starts Orvex on the package's probe page with these query parts.
  void Start(const std::string& act, const Query& more) {
    const std::string preload =
        R"({"MainWindow": {"url": "./probe.html)" +
        Page("package", "main", act, more).substr(Page("package", "main", act, more).find('?')) +
        R"(", "Width": 300, "Height": 200},
 "Bridge": {"TrustedOrigins": [")" +
        Origin("narrow") + R"(", ")" + Origin("wide") + R"("],
  "Permissions": {")" +
        Origin("narrow") +
        R"(": ["SYS.GetVersion", "CHANNEL.Broadcast", "NET.AsyncDownload"],
                  "file://": ["SYS.GetVersion"]}}})";
    box_->WriteFile("resource/preload.json", preload);
    std::map<std::string, std::string> env{
        {"XDG_DATA_HOME", (box_->Root() / "data").string()},
        {"XDG_CONFIG_HOME", (box_->Root() / "config").string()},
        {"XDG_DATA_DIRS", (box_->Root() / "data").string() + ":/usr/local/share:/usr/share"},
        {"isDebug", "1"}};
    orvex_ = std::make_unique<Child>(std::vector<std::string>{box_->Program().string()}, env);
  }
  // The reports so far: "label what" in the order the server saw them.
  std::vector<std::string> Reports() const {
    std::vector<std::string> reports;
    // The server writes down every request it answers.
    const std::string log = servers_.at("untrusted")->Stderr();
    static const std::regex kLine("\"GET /r/(\\S+) HTTP");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), kLine);
         it != std::sregex_iterator(); ++it)
      reports.push_back(Decode((*it)[1].str()));
    return reports;
  }
  // The first report of `label`, waited for; "<none>" when none came.
  std::string ReportOf(const std::string& label, const std::string& startingWith = {}) {
    std::string found = "<none>";
    WaitUntil([&] {
      for (const std::string& r : Reports())
        if (r.rfind(label + " " + startingWith, 0) == 0) {
          found = r.substr(label.size() + 1);
          return true;
        }
      return false;
    });
    return found;
  }
  std::vector<std::string> ReportsOf(const std::string& label) const {
    std::vector<std::string> mine;
    for (const std::string& r : Reports())
      if (r.rfind(label + " ", 0) == 0) mine.push_back(r.substr(label.size() + 1));
    return mine;
  }
  bool Wrote(const std::string& name) const { return fs::exists(out_ / name); }
  // A default program for web addresses that writes down what it was given.
  fs::path RecordWebAddresses() {
    const fs::path record = box_->Root() / "browser-was-given.txt";
    box_->WriteFile("data/applications/recorder.desktop",
                    "[Desktop Entry]\nType=Application\nName=Recorder\nExec=/bin/sh -c 'echo "
                    "\"$1\" >> " +
                        record.string() +
                        "' sh %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    box_->WriteFile("config/mimeapps.list",
                    "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n"
                    "x-scheme-handler/https=recorder.desktop\n");
    return record;
  }

  std::unique_ptr<Sandbox> box_;
  std::map<std::string, std::unique_ptr<Child>> servers_;
  std::map<std::string, std::string> ports_;
  fs::path out_;
  std::unique_ptr<Child> orvex_;
};

// (calling frame, the page around it, rule, member) -> answered or refused.
TEST_F(TrustBoundaryE2E, EachFrameIsJudgedByItsOwnOrigin) {
  const std::string opened = Page("package", "nOpened", "probe");
  const std::string fromU = Page("package", "uOpened", "probe");
  Start("probe,frames,openwin",
        {{"child", Page("narrow", "nIframe", "probe,open", {{"open", opened}})},
         {"child", Page("untrusted", "uIframe", "probe,open", {{"open", fromU}})},
         {"child",
          Page("wide", "wIframe", "probe,frames", {{"child", Page("narrow", "nInW", "probe")}})},
         {"child",
          Page("narrow", "nHost", "probe,frames", {{"child", Page("wide", "wInN", "probe")}})},
         {"win",
          Page("package", "navWin", "probe,nav", {{"nav", Page("narrow", "navigatedN", "probe")}})},
         // A window of the package with only trusted frames, one narrowed,
         // which opens a package page: that window is bound by its rule.
         {"win", Page("package", "nWin", "probe,frames",
                      {{"child", Page("narrow", "nInWin", "probe,open", {{"open", opened}})}})}});
  const std::map<std::string, std::string> expected = {
      {"main", "get=answered write=answered"},       // the package page
      {"nIframe", "get=answered write=refused"},     // narrowed, in the package page
      {"uIframe", "nobridge"},                       // not trusted
      {"wIframe", "get=answered write=answered"},    // trusted, not narrowed
      {"nInW", "get=answered write=refused"},        // nested: its own rule
      {"nHost", "get=answered write=refused"},       //
      {"wInN", "get=answered write=answered"},       // nested in a narrowed frame
      {"nWin", "get=answered write=answered"},       //
      {"nInWin", "get=answered write=refused"},      //
      {"nOpened", "get=answered write=refused"},     // opened by the narrowed frame
      {"navWin", "get=answered write=answered"},     // a window the package opened...
      {"navigatedN", "get=answered write=refused"},  // ...navigated to the narrowed origin
  };
  for (const auto& [label, answer] : expected) {
    EXPECT_EQ(ReportOf(label, answer.substr(0, 3)), answer) << label << "\n" << orvex_->Stderr();
    const bool wrote = answer.find("write=answered") != std::string::npos;
    EXPECT_EQ(Wrote(label), wrote) << label;
  }
  // The untrusted frame asked for a package window: window.open returned
  // after the program had decided, and it made none.
  EXPECT_EQ(ReportOf("uIframe", "opens"), "opens asked");
  EXPECT_TRUE(ReportsOf("uOpened").empty());
  std::set<std::string> names;
  for (unsigned long w : WindowsOfPid(orvex_->Pid(), false)) names.insert(WindowName(w));
  EXPECT_EQ(names.count("uOpened"), 0u) << orvex_->Stderr();
  EXPECT_FALSE(Wrote("uOpened"));
}

// The package answers under its one host; a NUL cannot cut a name.
TEST_F(TrustBoundaryE2E, ThePackageAnswersUnderOneHostAndRefusesControlCharacters) {
  const std::string pic = (box_->Resource() / "pic.png").string();
  Start("images", {{"img", "orvex://app" + pic},
                   {"img", "orvex://localhost" + pic},
                   {"img", "orvex://" + pic},
                   {"img", "orvex://APP" + pic},
                   {"img", "pic.png%00.txt"},
                   {"img", "pic.png%0A"}});
  EXPECT_EQ(ReportOf("main", "img orvex://app"), "img orvex://app" + pic + " load")
      << orvex_->Stderr();
  for (const std::string& src : {"orvex://localhost" + pic, "orvex://" + pic, "orvex://APP" + pic,
                                 std::string("pic.png%00.txt"), std::string("pic.png%0A")})
    EXPECT_EQ(ReportOf("main", "img " + src + " "), "img " + src + " error");
}

// A notice from a frame allowed only to broadcast adds no statements to the
// receiver's script: one JSON value arrives as that value, anything else as
// a string.
TEST_F(TrustBoundaryE2E, ANoticeArrivesAsAValueNeverAsScript) {
  Start("register,frames", {{"child", Page("narrow", "sender", "notices")}});
  EXPECT_EQ(ReportOf("sender"), "sent true,true,true") << orvex_->Stderr();
  std::vector<std::string> notices;
  WaitUntil([&] {
    notices.clear();
    for (const std::string& r : ReportsOf("main"))
      if (r.rfind("notice", 0) == 0) notices.push_back(r);
    return notices.size() >= 3;
  });
  const std::string evil = R"(0);IO(\"WriteFile\",\")" + out_.string() + R"(/notice\",\"x\");(0)";
  // Each report is a request of its own, so the server may see them in any
  // order.
  std::sort(notices.begin(), notices.end());
  std::vector<std::string> expected{"notice string \"" + evil + "\"",
                                    "notice string \"plain text\"", R"(notice object {"o":1})"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(notices, expected);
  EXPECT_FALSE(Wrote("notice"));
}

// A callback name that is no identifier path is no callback: neither a
// narrowed frame's download nor the package's own run pastes it into script.
TEST_F(TrustBoundaryE2E, ACallbackNameIsNeverPastedIntoScript) {
  Start("waitdl,badrun,frames", {{"child", Page("narrow", "downloader", "baddl")}});
  EXPECT_EQ(ReportOf("downloader"), "baddl null") << orvex_->Stderr();
  // Posted callbacks run in the order they were posted: by the time these
  // arrive, the ones with the refused names were dealt with.
  EXPECT_EQ(ReportOf("main", "out"), "out hi");
  EXPECT_EQ(ReportOf("main", "downloaded"), "downloaded");
  EXPECT_TRUE(Wrote("dl1"));
  EXPECT_FALSE(Wrote("cbname"));
  EXPECT_FALSE(Wrote("startname"));
}

// A document that replaced the one that registered a receiver and started a
// run gets neither its notices nor its callbacks.
TEST_F(TrustBoundaryE2E, WhatADocumentStartedEndsWithIt) {
  Start("afterready,frames", {{"child", Page("package", "frameF", "register,startrun,nav",
                                             {{"nav", Page("untrusted", "replaced", "ready")}})}});
  EXPECT_EQ(ReportOf("frameF", "register"), "register true") << orvex_->Stderr();
  EXPECT_EQ(ReportOf("replaced"), "ready");
  EXPECT_EQ(ReportOf("main", "broadcast"), "broadcast true");
  // Started after the frame's run, which has long answered by now.
  EXPECT_EQ(ReportOf("main", "out"), "out mine");
  EXPECT_EQ(ReportsOf("replaced"), std::vector<std::string>{"ready"});
  EXPECT_EQ(ReportsOf("frameF"), std::vector<std::string>{"register true"});
}

// A plain link to an address that is not trusted goes to the user's
// default program and the product stays; a trusted origin navigates in
// place.
TEST_F(TrustBoundaryE2E, AnUntrustedLinkGoesToTheDefaultProgramAndTheProductStays) {
  const fs::path record = RecordWebAddresses();
  const std::string away = Page("untrusted", "away", "probe");
  Start(
      "links",
      {{"away", away}, {"record", record.string()}, {"trusted", Page("wide", "wideNav", "probe")}});
  EXPECT_EQ(ReportOf("main", "stayed"), "stayed true") << orvex_->Stderr();
  EXPECT_EQ(ReportOf("wideNav"), "get=answered write=answered") << orvex_->Stderr();
  EXPECT_EQ(ReadFileBytes(record), away + "\n");
  EXPECT_TRUE(ReportsOf("away").empty());
}

// A web address from window.open goes to the default program only when the
// user asked (a key press), and a page cannot flood it.
TEST_F(TrustBoundaryE2E, WebAddressesOpenOnlyFromAUserGestureAndAFewAMinute) {
  const fs::path record = RecordWebAddresses();
  box_->WriteFile("resource/gesture.html", R"(<!doctype html><title>gesture</title><script>
window.open("http://127.0.0.1:9/not-asked");
document.addEventListener("keydown", () => {
  for (let i = 0; i < 5; ++i) window.open("http://127.0.0.1:9/asked/" + i);
  document.title = "opened";
});
</script>)");
  box_->WriteFile("resource/preload.json",
                  R"({"MainWindow": {"url": "./gesture.html", "Width": 300, "Height": 200}})");
  orvex_ = std::make_unique<Child>(
      std::vector<std::string>{box_->Program().string()},
      std::map<std::string, std::string>{
          {"XDG_DATA_HOME", (box_->Root() / "data").string()},
          {"XDG_CONFIG_HOME", (box_->Root() / "config").string()},
          {"XDG_DATA_DIRS", (box_->Root() / "data").string() + ":/usr/local/share:/usr/share"},
          {"isDebug", "1"}});
  const auto xid = WaitForVisibleWindow(orvex_->Pid());
  ASSERT_TRUE(xid) << orvex_->Stderr();
  ASSERT_TRUE(WaitUntil([&] { return WindowName(*xid) == "gesture"; }));
  Activate(*xid);
  RunProgram({"xdotool", "key", "--clearmodifiers", "n"});
  ASSERT_TRUE(WaitUntil([&] { return WindowName(*xid) == "opened"; })) << orvex_->Stderr();
  // Three programs started at once write in any order; three and no more.
  const auto given = [&] {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileBytes(record));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  const std::vector<std::string> expected{
      "http://127.0.0.1:9/asked/0", "http://127.0.0.1:9/asked/1", "http://127.0.0.1:9/asked/2"};
  EXPECT_TRUE(WaitUntil([&] { return given() == expected; })) << ReadFileBytes(record);
  EXPECT_TRUE(orvex_->StderrContains("not asked for by the user"));
  EXPECT_TRUE(orvex_->StderrContains("too many in a minute"));
}

// A link with a target in a frame that runs no script and sends no
// Referer: nothing announces such a frame to the host, so the user's click
// is the only trace it leaves. It opens a package window from a trusted
// frame; from a frame that is not trusted, no package or disk page opens.
TEST_F(TrustBoundaryE2E, AScriptlessFrameGetsAProgramWindowByAClickOnlyWhenTrusted) {
  struct Case {
    std::string frameAt;  // "package" or a server's name
    std::string linkTo;   // "package" or "disk"
    bool opens;
  };
  for (const Case& c : {Case{"package", "package", true}, Case{"untrusted", "package", false},
                        Case{"untrusted", "disk", false}}) {
    SCOPED_TRACE(c.frameAt + " -> " + c.linkTo);
    const std::string label = "linked-" + c.frameAt + "-" + c.linkTo;
    std::string target = Page("package", label, "probe");
    if (c.linkTo == "disk") target.replace(0, std::string("orvex://app").size(), "file://");
    const std::string link = R"(<!doctype html><meta name="referrer" content="no-referrer">
<body style="margin:0"><a target="_blank" href=")" +
                             target +
                             R"(" style="display:block;width:100vw;height:100vh">open</a>)";
    testing::WriteFileBytes(box_->Root() / "untrusted" / "link.html", link);
    box_->WriteFile("resource/link.html", link);
    const std::string frame = c.frameAt == "package"
                                  ? "orvex://app" + (box_->Resource() / "link.html").string()
                                  : Origin(c.frameAt) + "/link.html";
    box_->WriteFile("resource/outer.html",
                    R"(<!doctype html><title>outer</title><body style="margin:0">
<iframe src=")" + frame +
                        R"(" style="border:0;width:100vw;height:100vh"
 onload="document.title = 'loaded'"></iframe>)");
    box_->WriteFile("resource/preload.json",
                    R"({"MainWindow": {"url": "./outer.html", "Width": 300, "Height": 200}})");
    orvex_ = std::make_unique<Child>(std::vector<std::string>{box_->Program().string()},
                                     std::map<std::string, std::string>{{"isDebug", "1"}});
    const auto xid = WaitForVisibleWindow(orvex_->Pid());
    ASSERT_TRUE(xid) << orvex_->Stderr();
    ASSERT_TRUE(WaitUntil([&] { return WindowName(*xid) == "loaded"; })) << orvex_->Stderr();
    Activate(*xid);
    RunProgram(
        {"xdotool", "mousemove", "--window", std::to_string(*xid), "150", "100", "click", "1"});
    if (c.opens) {
      EXPECT_EQ(ReportOf(label), "get=answered write=answered") << orvex_->Stderr();
    } else {
      // Time for the window the click would have opened.
      WaitUntil([] { return false; }, std::chrono::seconds(3));
      EXPECT_TRUE(ReportsOf(label).empty());
      EXPECT_FALSE(Wrote(label));
      EXPECT_EQ(WindowsOfPid(orvex_->Pid(), true).size(), 1u);
    }
    kill(orvex_->Pid(), SIGTERM);
    orvex_->WaitExit();
    orvex_.reset();
  }
}

}  // namespace
}  // namespace orvex::e2e
