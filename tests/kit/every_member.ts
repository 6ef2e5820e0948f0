// Every bridge member called as the typings allow, and with argument types
// they must refuse: each refused call is marked @ts-expect-error, so the
// compile fails when a typing lets a wrong call through, or when a right
// call is refused.
/// <reference path="../../kit/orvex.d.ts" />

function onStarted(pid: string): void {
  console.log(Number(pid));
}
function onOutput(data: OrvexCallbackData): void {
  console.log(decodeURIComponent(data.replace(/\+/g, " ")));
}
function onNotice(notice: unknown): void {
  console.log(notice);
}
Object.assign(window, { onStarted, onOutput, onNotice });
// Callbacks named on... are typed globals: set on window, their data is any.
window.onLine = (line) => console.log(line.trim());
window.onToolNotice = (notice) => console.log(notice.method);
// @ts-expect-error a callback is a function
window.onBroken = 5;
// @ts-expect-error other window members keep their own types
window.notACallback = () => 1;

// Page-level functions, right.
const handle: number = GetWindowHandle();
const rect: TRect | null = GetWindowRect(handle);
const moved: boolean = MoveWindow(handle, 10, 20, 300, 200, true);
const resized: boolean = ResizeWindow(handle, 10, 20, 300, 200, false);
SetWindowState(handle, 1);
const state: OrvexWindowStateCode = GetWindowState(handle);
SetWindowDraggabled(handle, true);
alert("Saved", "Notes");
const yes: boolean = confirm("Delete?", "Notes");
const name: string = prompt("Name", "untitled", "Notes");
RegisterWinApi("libc.so.6", "getpid", [], "INT");
RegisterWinApi("libc.so.6", "strlen", ["STRING"], "INT");
const pid = CallWinApi("libc.so.6", "getpid");
const length = CallWinApi("libc.so.6", "strlen", ["hello"]);
const scripted = CallLocalScript("var Result = 6 * 7;");
const scripted2 = CallLocalScript("function f(x) { return x + 1; }", "f(1)", "JScript");
Quit();
console.log(rect, moved, resized, state, yes, name, pid, length, scripted, scripted2);

// Page-level functions, wrong.
// @ts-expect-error a handle is a number
GetWindowRect("1");
// @ts-expect-error repaint is a Boolean
MoveWindow(handle, 10, 20, 300, 200, 1);
// @ts-expect-error all six arguments are required
ResizeWindow(handle, 10, 20, 300);
// @ts-expect-error the code is a number
SetWindowState(handle, "1");
// @ts-expect-error the flag is a Boolean
SetWindowDraggabled(handle, "yes");
// @ts-expect-error kinds are the known names
RegisterWinApi("libc.so.6", "getpid", ["LONG"], "INT");
// @ts-expect-error argument texts are text
CallWinApi("libc.so.6", "strlen", [5]);
// @ts-expect-error the script is text
CallLocalScript(42);
// @ts-expect-error GetWindowState answers a code, not text
const stateText: string = GetWindowState(handle);
// @ts-expect-error no arguments
GetWindowHandle(1);

// Properties, right.
WindowState = 2;
const windowState: number = WindowState;
const windowHandle: number = WindowHandle;
WindowRect = { Left: 0, Top: 0, Right: 400, Bottom: 300 };
const windowRect: TRect | null = WindowRect;
Transparency = 40;
BottomMost = true;
IgnoreSystemCloseShortcuts = false;
const appPath: string = AppPath;
console.log(windowState, windowHandle, windowRect, appPath, stateText);

// Properties, wrong.
// @ts-expect-error the handle cannot be written
WindowHandle = 5;
// @ts-expect-error the program's folder cannot be written
AppPath = "/tmp/";
// @ts-expect-error a rectangle has all four sides
WindowRect = { Left: 0, Top: 0 };
// @ts-expect-error a Boolean
BottomMost = 1;
// @ts-expect-error a number
Transparency = "half";

// APPWINDOW, right.
const opened: number | null = APPWINDOW(
  "OpenWindow",
  "app.pkg/web/second.html",
  { Left: 0, Top: 0, Right: 400, Bottom: 300 },
  true,
  true,
  false,
);
APPWINDOW("OpenWindow", "https://example.com/");
APPWINDOW("StartDrag");
const sized: boolean | null = APPWINDOW("Resize", { Width: 500, Height: -1 });
APPWINDOW("BringToTop");
APPWINDOW("BringToTop", handle);
const isWindow: 0 | 1 = APPWINDOW("IsWindow", handle);
APPWINDOW("CloseWindow", handle);
APPWINDOW("HandleWindowActive", true);
console.log(opened, sized, isWindow);

// APPWINDOW, wrong.
// @ts-expect-error the rectangle is a TRect
APPWINDOW("OpenWindow", "page.html", [0, 0, 400, 300]);
// @ts-expect-error a size has Width and Height
APPWINDOW("Resize", { W: 1, H: 2 });
// @ts-expect-error the flag is a Boolean
APPWINDOW("HandleWindowActive", 1);
// @ts-expect-error IsWindow answers a number
const isWindowFlag: boolean = APPWINDOW("IsWindow", handle);
// @ts-expect-error no such operation
APPWINDOW("Maximize");

// SYS, right.
const version: string = SYS("GetVersion");
const win10: false = SYS("IsWin10");
SYS("IsWin7");
SYS("IsWin11");
const monitors: TMonitorData[] = SYS("GetMonitors");
const primary: boolean = monitors[0].Primary;
const desktop: TDesktopSize = SYS("GetDesktopSize");
const evaluated: string = SYS("ExecuteLocalScript", "var a = 2;", "a * 21");
const chosen: TFileDetailInfo[] | undefined = SYS(
  "OpenDialog",
  "Open",
  "",
  "Pictures|*.png;*.jpg|All files|*.*",
  true,
);
const savedPath: string = SYS("SaveDialog", "Save", "/tmp", "Text|*.txt", "notes.txt");
const image: TImageDetailInfo = SYS("GetImageInfo", "/tmp/a.png");
const ranEx: 0 | 1 | false = SYS(
  "StartRunEx",
  "/bin/echo",
  "",
  false,
  "onOutput",
  JSON.stringify({ a: 1 }),
);
const exitCode: number = SYS("StartRun", "ls -l", "/tmp", false, "onOutput", "");
SYS("AsyncStartRun", "sleep 60", "", false, "onStarted", "onOutput", JSON.stringify({ x: 1 }));
SYS("AsyncStartRun", "true");
const ended: boolean | undefined = SYS("TerminateProcess", 12345);
const desktopFolder: string | null = SYS(
  "GetShellKnowPath",
  "{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}",
);
const opener: number = SYS("OpenUrl", "https://example.com/");
const folder: string = SYS("SelectDirectory", "Pick a folder", "");
const taskbar: TSystemTaskBarInfo = SYS("GetTaskbarInfo");
const sysIsWindow: boolean = SYS("IsWindow", handle);
console.log(version, win10, primary, desktop, evaluated, chosen, savedPath, image, ranEx);
console.log(exitCode, ended, desktopFolder, opener, folder, taskbar, sysIsWindow, isWindowFlag);

// SYS, wrong.
// @ts-expect-error the address is text
SYS("OpenUrl", 42);
// @ts-expect-error the process id is a number
SYS("TerminateProcess", "123");
// @ts-expect-error show is a Boolean
SYS("AsyncStartRun", "sleep 1", "", 0);
// @ts-expect-error the several-files flag is a Boolean
SYS("OpenDialog", "Open", "", "", "yes");
// @ts-expect-error GetMonitors answers records
const monitorCount: number = SYS("GetMonitors");
// @ts-expect-error the handle is a number
SYS("IsWindow", "1");
// @ts-expect-error no such operation
SYS("Reboot");
console.log(monitorCount);

// IO, right.
const exists: boolean = IO("FileExists", "/tmp/a.txt");
IO("DeleteFile", "/tmp/a.txt");
IO("CopyFile", "/tmp/a.txt", "/tmp/b/a.txt", true);
const text: string = IO("ReadFile", "/tmp/a.txt");
IO("WriteFile", "/tmp/a.txt", "héllo");
const json: string | null = IO("ReadJsonFile", "/tmp/a.json");
IO("WriteJsonFile", "/tmp/a.json", JSON.stringify({ a: 1 }));
IO("DeleteDirectory", "/tmp/b");
IO("CreateDirectory", "/tmp/b/c");
IO("WriteObjectFile", 1, "two", true);
console.log(exists, text, json);

// IO, wrong.
// @ts-expect-error keep-existing is a Boolean
IO("CopyFile", "/tmp/a.txt", "/tmp/b.txt", "no");
// @ts-expect-error the JSON travels as text
IO("WriteJsonFile", "/tmp/a.json", { a: 1 });
// @ts-expect-error the path is text
IO("FileExists", 1);
// @ts-expect-error ReadFile answers text
const notNumber: number = IO("ReadFile", "/tmp/a.txt");
console.log(notNumber);

// NET, right.
const downloaded: boolean = NET("Download", "http://127.0.0.1/a", "/tmp/a");
const started: null | false = NET("AsyncDownload", "http://127.0.0.1/a", "/tmp/a", "onStarted");
NET("DeleteFile", "/tmp/a");
NET("CopyFile", "/tmp/a", "/tmp/b", false);
const netText: string | null = NET("ReadFile", "/tmp/a");
NET("WriteFile", "/tmp/a", "text");
console.log(downloaded, started, netText);

// NET, wrong.
// @ts-expect-error the callback is named, not passed
NET("AsyncDownload", "http://127.0.0.1/a", "/tmp/a", onStarted);
// @ts-expect-error the target path is required
NET("Download", "http://127.0.0.1/a");

// CHANNEL, right.
CHANNEL("RegisterNotifyReceiver", "onNotice");
CHANNEL("UnRegisterNotifyReceiver");
CHANNEL("Notify", handle, JSON.stringify({ method: "Hello" }));
const broadcast: true = CHANNEL("Broadcast", "{}");
console.log(broadcast);

// CHANNEL, wrong.
// @ts-expect-error the receiver is named, not passed
CHANNEL("RegisterNotifyReceiver", onNotice);
// @ts-expect-error the handle is a number
CHANNEL("Notify", "1", "{}");

// EXTEND and PROJECT, right.
EXTEND("ShowInputHelper", "hello");
const plain: string = PROJECT("Decrypt", "q83vEjRWeJA=");
const agent: string = PROJECT("GetAgentID");
const custom: string = PROJECT("Anything", "");
console.log(plain, agent, custom);

// EXTEND and PROJECT, wrong.
// @ts-expect-error the helper's text is text
EXTEND("ShowInputHelper", 5);
// @ts-expect-error PROJECT answers text
const projectNumber: number = PROJECT("GetAgentID");
console.log(projectNumber);

export {};

// A wrong argument is reported at that argument, not at the operation's name:
// OpenWindow may answer null, which CloseWindow does not take.
const maybeChild = APPWINDOW("OpenWindow", "x.html");
// @ts-expect-error the handle may be null
APPWINDOW("CloseWindow", maybeChild);
if (maybeChild !== null) APPWINDOW("CloseWindow", maybeChild);
