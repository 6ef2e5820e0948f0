// @ts-check
/// <reference path="../orvex.d.ts" />
// A page to try every bridge member by hand: pick one, edit its arguments
// (a JSON array), call it and read the answer and any callbacks.

/**
 * @typedef {object} Entry
 * @property {string} group      where the member is listed
 * @property {string} member     the global's name
 * @property {string} [op]       a dispatcher's operation
 * @property {"call" | "get" | "set"} kind
 * @property {unknown[]} args    example arguments
 * @property {string} note
 */

const here = "/tmp/orvex-playground";

/** @type {Entry[]} */
const entries = [
  // Page-level functions.
  { group: "Window functions", member: "GetWindowHandle", kind: "call", args: [], note: "The calling page's window id." },
  { group: "Window functions", member: "GetWindowRect", kind: "call", args: ["$handle"], note: "TRect of a window; null when it is none. \"$handle\" stands for this window." },
  { group: "Window functions", member: "MoveWindow", kind: "call", args: ["$handle", 100, 100, 980, 640, true], note: "Moves and sizes; true when it moved." },
  { group: "Window functions", member: "ResizeWindow", kind: "call", args: ["$handle", 120, 120, 980, 640, true], note: "As MoveWindow; all six arguments required." },
  { group: "Window functions", member: "SetWindowState", kind: "call", args: ["$handle", 2], note: "1 minimise, 2 maximise, 3 hide, 4 show, other restore." },
  { group: "Window functions", member: "GetWindowState", kind: "call", args: ["$handle"], note: "-1 no window, 0 normal, 1 minimised, 2 maximised, 3 hidden." },
  { group: "Window functions", member: "SetWindowDraggabled", kind: "call", args: ["$handle", true], note: "Only moves the window when called from a mousedown (try the title bar)." },
  { group: "Window functions", member: "alert", kind: "call", args: ["Hello from the playground", "Title"], note: "Native message box; answers null." },
  { group: "Window functions", member: "confirm", kind: "call", args: ["Go on?", "Question"], note: "Native Yes/No; true for Yes." },
  { group: "Window functions", member: "prompt", kind: "call", args: ["Your name", "Ada", "Question"], note: "Native input; the text, or \"\" when cancelled." },
  { group: "Window functions", member: "Quit", kind: "call", args: [], note: "Ends the program." },
  { group: "Native calls and scripts", member: "RegisterWinApi", kind: "call", args: ["libc.so.6", "getpid", [], "INT"], note: "Describes a library function for CallWinApi." },
  { group: "Native calls and scripts", member: "CallWinApi", kind: "call", args: ["libc.so.6", "getpid"], note: "Calls a registered function (register getpid first)." },
  { group: "Native calls and scripts", member: "CallLocalScript", kind: "call", args: ["var Result = 6 * 7;"], note: "Runs a script in a fresh context; the value of Result." },
  // Properties.
  { group: "Properties", member: "WindowState", kind: "get", args: [], note: "1 minimised, 2 maximised, 3 hidden, 4 normal." },
  { group: "Properties", member: "WindowState", kind: "set", args: [4], note: "Write a state code." },
  { group: "Properties", member: "WindowHandle", kind: "get", args: [], note: "Read only." },
  { group: "Properties", member: "WindowRect", kind: "get", args: [], note: "The window's TRect." },
  { group: "Properties", member: "WindowRect", kind: "set", args: [{ Left: 80, Top: 80, Right: 1060, Bottom: 720 }], note: "Moves and sizes to a TRect." },
  { group: "Properties", member: "Transparency", kind: "set", args: [60], note: "0 opaque … 255 invisible (with a compositor)." },
  { group: "Properties", member: "BottomMost", kind: "get", args: [], note: "" },
  { group: "Properties", member: "BottomMost", kind: "set", args: [false], note: "" },
  { group: "Properties", member: "IgnoreSystemCloseShortcuts", kind: "get", args: [], note: "" },
  { group: "Properties", member: "IgnoreSystemCloseShortcuts", kind: "set", args: [true], note: "Alt+F4 no longer closes the window." },
  { group: "Properties", member: "AppPath", kind: "get", args: [], note: "The program's folder." },
  // APPWINDOW.
  { group: "APPWINDOW", member: "APPWINDOW", op: "OpenWindow", kind: "call", args: ["index.html", { Left: 0, Top: 0, Right: 600, Bottom: 400 }, true, true, false], note: "Opens a window; relative addresses are in the resource folder. Answers its id." },
  { group: "APPWINDOW", member: "APPWINDOW", op: "StartDrag", kind: "call", args: [], note: "As SetWindowDraggabled, from a mousedown." },
  { group: "APPWINDOW", member: "APPWINDOW", op: "Resize", kind: "call", args: [{ Width: 900, Height: -1 }], note: "A negative side is kept." },
  { group: "APPWINDOW", member: "APPWINDOW", op: "BringToTop", kind: "call", args: [], note: "" },
  { group: "APPWINDOW", member: "APPWINDOW", op: "IsWindow", kind: "call", args: ["$handle"], note: "1 or 0." },
  { group: "APPWINDOW", member: "APPWINDOW", op: "CloseWindow", kind: "call", args: [0], note: "Closes a window by id (0 is none)." },
  { group: "APPWINDOW", member: "APPWINDOW", op: "HandleWindowActive", kind: "call", args: [true], note: "Reports focus changes to the project module." },
  // SYS.
  { group: "SYS", member: "SYS", op: "GetVersion", kind: "call", args: [], note: "" },
  { group: "SYS", member: "SYS", op: "IsWin7", kind: "call", args: [], note: "" },
  { group: "SYS", member: "SYS", op: "IsWin10", kind: "call", args: [], note: "" },
  { group: "SYS", member: "SYS", op: "IsWin11", kind: "call", args: [], note: "" },
  { group: "SYS", member: "SYS", op: "GetMonitors", kind: "call", args: [], note: "TMonitorData[]" },
  { group: "SYS", member: "SYS", op: "GetDesktopSize", kind: "call", args: [], note: "TDesktopSize" },
  { group: "SYS", member: "SYS", op: "ExecuteLocalScript", kind: "call", args: ["var a = 20;", "a + 22"], note: "The expression's value as text." },
  { group: "SYS", member: "SYS", op: "OpenDialog", kind: "call", args: ["Pick files", "", "Pictures|*.png;*.jpg|All files|*.*", true], note: "TFileDetailInfo[]; undefined when cancelled." },
  { group: "SYS", member: "SYS", op: "SaveDialog", kind: "call", args: ["Save as", "", "Text|*.txt", "notes.txt"], note: "" },
  { group: "SYS", member: "SYS", op: "GetImageInfo", kind: "call", args: ["/usr/share/pixmaps/debian-logo.png"], note: "TImageDetailInfo" },
  { group: "SYS", member: "SYS", op: "StartRunEx", kind: "call", args: ["/bin/echo", "", false, "onLine", "{\"a\":1,\"b\":\"two\"}"], note: "Waits; lines to onLine; 1 or 0." },
  { group: "SYS", member: "SYS", op: "StartRun", kind: "call", args: ["ls -la /", "", false, "onOutput", ""], note: "Waits; output to onOutput; the exit code." },
  { group: "SYS", member: "SYS", op: "AsyncStartRun", kind: "call", args: ["sh -c 'read a; echo got $a; sleep 30'", "", false, "onStart", "onOutput", "{\"a\":\"hello\"}"], note: "Answers null at once; onStart gets the id." },
  { group: "SYS", member: "SYS", op: "TerminateProcess", kind: "call", args: ["$lastPid"], note: "\"$lastPid\" is the last id onStart received." },
  { group: "SYS", member: "SYS", op: "GetShellKnowPath", kind: "call", args: ["{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}"], note: "The desktop folder." },
  { group: "SYS", member: "SYS", op: "OpenUrl", kind: "call", args: ["https://example.com/"], note: "Above 32 on success." },
  { group: "SYS", member: "SYS", op: "SelectDirectory", kind: "call", args: ["Pick a folder", ""], note: "" },
  { group: "SYS", member: "SYS", op: "GetTaskbarInfo", kind: "call", args: [], note: "TSystemTaskBarInfo" },
  { group: "SYS", member: "SYS", op: "IsWindow", kind: "call", args: ["$handle"], note: "true or false." },
  // IO.
  { group: "IO", member: "IO", op: "FileExists", kind: "call", args: [here + "/a.txt"], note: "" },
  { group: "IO", member: "IO", op: "WriteFile", kind: "call", args: [here + "/a.txt", "héllo"], note: "Creates the folder." },
  { group: "IO", member: "IO", op: "ReadFile", kind: "call", args: [here + "/a.txt"], note: "" },
  { group: "IO", member: "IO", op: "CopyFile", kind: "call", args: [here + "/a.txt", here + "/copy/a.txt", false], note: "" },
  { group: "IO", member: "IO", op: "DeleteFile", kind: "call", args: [here + "/copy/a.txt"], note: "" },
  { group: "IO", member: "IO", op: "WriteJsonFile", kind: "call", args: [here + "/a.json", "{\"a\":1}"], note: "" },
  { group: "IO", member: "IO", op: "ReadJsonFile", kind: "call", args: [here + "/a.json"], note: "JSON text; \"{}\" when none." },
  { group: "IO", member: "IO", op: "CreateDirectory", kind: "call", args: [here + "/x/y"], note: "" },
  { group: "IO", member: "IO", op: "DeleteDirectory", kind: "call", args: [here + "/x"], note: "" },
  { group: "IO", member: "IO", op: "WriteObjectFile", kind: "call", args: [1, "two"], note: "Traces its arguments (isDebug=1)." },
  // NET.
  { group: "NET", member: "NET", op: "Download", kind: "call", args: ["http://127.0.0.1:8000/file", here + "/dl/file"], note: "Waits; true when downloaded." },
  { group: "NET", member: "NET", op: "AsyncDownload", kind: "call", args: ["http://127.0.0.1:8000/file", here + "/dl/file", "onDownloaded"], note: "onDownloaded is called with \"\" afterwards." },
  { group: "NET", member: "NET", op: "DeleteFile", kind: "call", args: [here + "/dl/file"], note: "" },
  { group: "NET", member: "NET", op: "CopyFile", kind: "call", args: [here + "/a.txt", here + "/b.txt", false], note: "No folder is created." },
  { group: "NET", member: "NET", op: "ReadFile", kind: "call", args: [here + "/a.txt"], note: "null when unreadable." },
  { group: "NET", member: "NET", op: "WriteFile", kind: "call", args: [here + "/a.txt", "plain"], note: "" },
  // CHANNEL, EXTEND, PROJECT.
  { group: "CHANNEL", member: "CHANNEL", op: "RegisterNotifyReceiver", kind: "call", args: ["onNotice"], note: "" },
  { group: "CHANNEL", member: "CHANNEL", op: "UnRegisterNotifyReceiver", kind: "call", args: [], note: "" },
  { group: "CHANNEL", member: "CHANNEL", op: "Notify", kind: "call", args: ["$handle", "{\"method\":\"Hello\"}"], note: "To one window's receiver." },
  { group: "CHANNEL", member: "CHANNEL", op: "Broadcast", kind: "call", args: ["{\"method\":\"Everyone\"}"], note: "To every receiver, ours included." },
  { group: "EXTEND", member: "EXTEND", op: "ShowInputHelper", kind: "call", args: ["hello helper"], note: "Starts InputHelper beside the program." },
  { group: "PROJECT", member: "PROJECT", op: "GetAgentID", kind: "call", args: [""], note: "From Config.ini." },
  { group: "PROJECT", member: "PROJECT", op: "Decrypt", kind: "call", args: ["q83vEjRWeJA="], note: "Base64 cipher text; \"\" when it does not decrypt." },
];

/** @param {string} id */
function element(id) {
  return /** @type {HTMLElement} */ (document.getElementById(id));
}

let lastPid = 0;

/** @param {string} text */
function logCallback(text) {
  const log = element("callbacks");
  log.textContent = (text + "\n" + log.textContent).slice(0, 20000);
}

/** @param {string} data */
function decode(data) {
  return decodeURIComponent(data.replace(/\+/g, " "));
}

// Callbacks travel by name: they must be global functions.
Object.assign(window, {
  /** @param {string} pid */
  onStart: (pid) => { lastPid = Number(pid); logCallback(`onStart(${pid})`); },
  /** @param {string} data */
  onOutput: (data) => logCallback(`onOutput: ${decode(data)}`),
  /** @param {string} line */
  onLine: (line) => logCallback(`onLine: ${line}`),
  onDownloaded: () => logCallback("onDownloaded()"),
  /** @param {unknown} notice */
  onNotice: (notice) => logCallback(`onNotice: ${JSON.stringify(notice)}`),
});

/** @param {unknown} value */
function substitute(value) {
  if (value === "$handle") return GetWindowHandle();
  if (value === "$lastPid") return lastPid;
  return value;
}

/** @param {unknown} value */
function show(value) {
  if (value === undefined) return "undefined";
  return JSON.stringify(value, null, 2);
}

/** @param {Entry} entry */
function title(entry) {
  if (entry.op) return `${entry.member}("${entry.op}", …)`;
  if (entry.kind === "get") return `${entry.member} (read)`;
  if (entry.kind === "set") return `${entry.member} = …`;
  return `${entry.member}(…)`;
}

/** @type {Entry | null} */
let current = null;

/** @param {Entry} entry @param {HTMLElement} button */
function pick(entry, button) {
  current = entry;
  for (const other of document.querySelectorAll("nav button")) other.classList.remove("on");
  button.classList.add("on");
  element("name").textContent = title(entry);
  element("note").textContent = entry.note;
  /** @type {HTMLTextAreaElement} */ (element("args")).value = JSON.stringify(entry.args);
  element("answer").textContent = "-";
}

function call() {
  if (!current) return;
  const globals = /** @type {Record<string, any>} */ (/** @type {unknown} */ (window));
  let args;
  try {
    args = JSON.parse(/** @type {HTMLTextAreaElement} */ (element("args")).value);
    if (!Array.isArray(args)) throw new Error("the arguments must be a JSON array");
  } catch (error) {
    element("answer").textContent = String(error);
    return;
  }
  args = args.map(substitute);
  const started = performance.now();
  let answer;
  try {
    if (typeof globals[current.member] === "undefined" && current.kind === "call")
      throw new Error(`${current.member} is not defined: is this page trusted by the host?`);
    if (current.kind === "get") answer = globals[current.member];
    else if (current.kind === "set") answer = (globals[current.member] = args[0]);
    else if (current.op) answer = globals[current.member](current.op, ...args);
    else answer = globals[current.member](...args);
    element("answer").textContent = show(answer);
  } catch (error) {
    element("answer").textContent = "threw " + String(error);
  }
  element("timing").textContent = `${(performance.now() - started).toFixed(2)} ms`;
}

document.addEventListener("DOMContentLoaded", () => {
  const nav = element("members");
  let group = "";
  for (const entry of entries) {
    if (entry.group !== group) {
      group = entry.group;
      const heading = document.createElement("h2");
      heading.textContent = group;
      nav.appendChild(heading);
    }
    const button = document.createElement("button");
    button.textContent = entry.op ?? (entry.kind === "set" ? `${entry.member} =` : entry.member);
    button.addEventListener("click", () => pick(entry, button));
    nav.appendChild(button);
  }
  element("call").addEventListener("click", call);
  const bar = element("bar");
  bar.addEventListener("mousedown", (event) => {
    if (event.target === bar || event.target === bar.firstElementChild)
      SetWindowDraggabled(GetWindowHandle(), true);
  });
  element("minimise").addEventListener("click", () => SetWindowState(GetWindowHandle(), 1));
  element("close").addEventListener("click", () => Quit());
});
