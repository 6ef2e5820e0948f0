// Typings of the Orvex page bridge: every global function, property and
// dispatcher a trusted page of an Orvex window can call.
//
// Reference with examples: docs/page-api.md. Use it from a page written in
// TypeScript with `/// <reference path="orvex.d.ts" />` or by listing this
// file in tsconfig.json's "files" (together with the "dom" library).
//
// Conventions
// - Every call is synchronous: it returns the host's answer.
// - Dispatchers (`SYS`, `IO`, `NET`, `CHANNEL`, `APPWINDOW`, `EXTEND`,
//   `PROJECT`) take the operation's name first. The host matches names
//   without regard to ASCII case; these typings know the names as written
//   here, so spell them this way in typed code.
// - A failed call answers null: an error inside an operation, an unknown
//   operation, a page the host does not trust (`PROJECT` answers the empty
//   text instead). Answers below carry `| null` where a documented path gives
//   null besides that.
// - Work that finishes later calls back a *global* function of the page whose
//   name the page passed as text (`CallbackName`). The function gets one text
//   argument. Process output is encoded: undo it with
//   `decodeURIComponent(data.replace(/\+/g, " "))` (`OrvexCallbackData`).
// - Posted callbacks ("AsyncStartRun", "AsyncDownload") reach pages of the
//   main window only.

/** The X11 id of a top-level window, as a number. */
type OrvexWindowHandle = number;

/**
 * The name of a global function of the page (`window[name]`), called later
 * with one text argument. An identifier path ("onDone", "app.jobs.onDone");
 * any other name counts as none given. Called only in the document that
 * passed it, while that document is still shown.
 */
type OrvexCallbackName = string;

/**
 * Text handed to a callback of "StartRun" and "AsyncStartRun": ASCII letters,
 * digits and `!$'()*-.@_` as they are, a space as "+", every other byte of
 * the UTF-8 form as "%XX". Decode with
 * `decodeURIComponent(data.replace(/\+/g, " "))`.
 */
type OrvexCallbackData = string;

/**
 * A page function the host calls by name: work that ends later (process
 * output, downloads) hands it one text argument, a notify receiver gets the
 * notice's JSON as an object.
 */
type OrvexCallback = (data: any) => unknown;

/**
 * Callbacks are global functions of the page. Named `on...`, as the
 * examples name them, they can be set on `window` with their data typed:
 * `window.onOutput = (data) => console.log(data);`.
 */
interface Window {
  [callbackName: `on${string}`]: OrvexCallback | null | undefined;
}

/** Text holding a JSON object, e.g. `JSON.stringify({x: 1, y: "z"})`. */
type OrvexJsonText = string;

/** A window's outer rectangle in screen coordinates. */
interface TRect {
  Left: number;
  Top: number;
  Right: number;
  Bottom: number;
}

/** One monitor: its place in the enumeration and its full rectangle. */
interface TMonitorData {
  Index: number;
  Primary: boolean;
  Left: number;
  Right: number;
  Top: number;
  Bottom: number;
}

/** The size of all monitors together. */
interface TDesktopSize {
  Width: number;
  Height: number;
}

/** A chosen file; `FileSize` is -1 when unreadable, wrapped to 32 bits. */
interface TFileDetailInfo {
  Path: string;
  FileSize: number;
}

/** A picture's size in pixels; 0 and 0 when unknown. */
interface TImageDetailInfo {
  Width: number;
  Height: number;
}

/** The thickness of the desktop's panel strip; `AutoHide` is 0 or 1. */
interface TSystemTaskBarInfo {
  Height: number;
  AutoHide: number;
}

/** The size "Resize" asks for; a negative value keeps that side. */
interface TWindowSize {
  Width: number;
  Height: number;
}

/**
 * `GetWindowState`: -1 no window (or not a number), 0 shown normally,
 * 1 minimised, 2 maximised, 3 not visible.
 */
type OrvexWindowStateCode = -1 | 0 | 1 | 2 | 3;

/**
 * Codes `SetWindowState` and `WindowState =` accept: 1 minimise,
 * 2 maximise, 3 hide, 4 show normally, any other number restores.
 */
type OrvexSetStateCode = number;

/** Argument and result kinds of `RegisterWinApi` (any letter case). */
type OrvexWinApiKind =
  | "NULL"
  | "INT"
  | "INT64"
  | "BOOL"
  | "CHAR"
  | "WCHAR"
  | "DOUBLE"
  | "STRING"
  | "WSTRING"
  | "PSTR"
  | "PWSTR"
  | "PVOID";

// ---------------------------------------------------------------------------
// Page-level functions

/** Registers a function of a shared library for `CallWinApi`. */
declare function RegisterWinApi(
  library: string,
  functionName: string,
  argumentKinds?: OrvexWinApiKind[],
  resultKind?: OrvexWinApiKind,
): null;

/**
 * Calls a function registered with `RegisterWinApi`, each argument as text.
 * Null when it is not registered or the count differs; a missing library or
 * function answers the result kind's zero.
 */
declare function CallWinApi(
  library: string,
  functionName: string,
  argumentTexts?: string[],
): string | number | boolean | null;

/**
 * Runs a script in a fresh script context and answers the value of
 * `expression` (default "Result"); 64-bit integers come back as text.
 */
declare function CallLocalScript(
  script: string,
  expression?: string,
  language?: "JavaScript" | "JScript",
): string | number | boolean | null | undefined;

/** The calling page's window. */
declare function GetWindowHandle(): OrvexWindowHandle;

/** The window's outer rectangle; null when it is no window. */
declare function GetWindowRect(handle: OrvexWindowHandle): TRect | null;

/** Moves and sizes a window; true when it moved. */
declare function MoveWindow(
  handle: OrvexWindowHandle,
  x: number,
  y: number,
  width: number,
  height: number,
  repaint: boolean,
): boolean;

/** The same as `MoveWindow`; all six arguments are required. */
declare function ResizeWindow(
  handle: OrvexWindowHandle,
  x: number,
  y: number,
  width: number,
  height: number,
  repaint: boolean,
): boolean;

/** Minimises (1), maximises (2), hides (3), shows (4) or restores a window. */
declare function SetWindowState(handle: OrvexWindowHandle, code: OrvexSetStateCode): null;

/** The window's state (`OrvexWindowStateCode`). */
declare function GetWindowState(handle: OrvexWindowHandle): OrvexWindowStateCode;

/**
 * Called from a mousedown with `true`: the window follows the mouse until
 * the button is released. Without a held button nothing happens.
 */
declare function SetWindowDraggabled(handle: OrvexWindowHandle, flag: boolean): null;

/** A native message box with an OK button; the page waits. Default title "提示". */
declare function alert(message: string, title?: string): null;

/** A native Yes/No box; true when Yes was chosen. */
declare function confirm(message: string, title?: string): boolean;

/** A native input box; the text entered, or "" when cancelled. */
declare function prompt(message: string, defaultText: string, title?: string): string;

/** Ends the program once the call has returned. */
declare function Quit(): null;

// ---------------------------------------------------------------------------
// Global properties (always of the calling window)

/** Read: 1 minimised, 2 maximised, 3 not visible, 4 normal. Write: as `SetWindowState`. */
declare var WindowState: number;
/** The calling page's window. */
declare const WindowHandle: OrvexWindowHandle;
/** Read: the outer rectangle, or null. Write a `TRect` to move and size. */
declare var WindowRect: TRect | null;
/** Write only: 0 opaque … 255 invisible (needs a compositor); reads undefined. */
declare var Transparency: number;
/** The window stays below the others. */
declare var BottomMost: boolean;
/** When true, Alt+F4 does not close the window. */
declare var IgnoreSystemCloseShortcuts: boolean;
/** The program's folder with a trailing separator. */
declare const AppPath: string;

// ---------------------------------------------------------------------------
// Dispatchers
//
// Each dispatcher's operations are the members of an interface below, by
// name, with their arguments and answer; the dispatcher takes the name and
// then that member's arguments. A wrong argument is reported at that
// argument ("'number | null' is not assignable to 'number'"), a misspelt
// operation at the name.

/** `APPWINDOW`: windows. */
interface OrvexAppWindowOperations {
  /**
   * Opens a browser window; an address without "://" is relative to the
   * resource folder. Defaults: 800 × 600, centred, shown, opaque. Answers its
   * handle; null without an address, or when a local address names no file.
   */
  OpenWindow(
    address: string,
    rect?: TRect,
    center?: boolean,
    show?: boolean,
    transparent?: boolean,
  ): OrvexWindowHandle | null;
  /** Moves the calling window with the mouse (from a mousedown). */
  StartDrag(): null;
  /** Resizes the calling window; null when its rectangle cannot be read. */
  Resize(size: TWindowSize): boolean | null;
  /** Brings a window (default: the calling one) to the front. */
  BringToTop(handle?: OrvexWindowHandle): null;
  /** 1 when the handle is a window, else 0 (`SYS` "IsWindow" answers a Boolean). */
  IsWindow(handle: OrvexWindowHandle): 0 | 1;
  /** Closes a window after the call has returned. */
  CloseWindow(handle: OrvexWindowHandle): null;
  /**
   * When true, the window reports gaining and losing focus to the project
   * module as channel data `{"method":"OnWindowActiveChanged","data":{"state":1|0}}`.
   */
  HandleWindowActive(flag: boolean): null;
}

/** `SYS`: system information, dialogs, programs. */
interface OrvexSysOperations {
  GetVersion(): string;
  IsWin7(): false;
  IsWin10(): false;
  IsWin11(): false;
  GetMonitors(): TMonitorData[];
  GetDesktopSize(): TDesktopSize;
  /** Runs a script, answers the expression's value as text ("" on any error). */
  ExecuteLocalScript(script: string, expression: string): string;
  /**
   * The open-file dialog. `filter` is "description|pattern|..." ("" = all
   * files). Answers the chosen files, or undefined when cancelled.
   */
  OpenDialog(
    title: string,
    initialFolder: string,
    filter: string,
    multiple?: boolean,
  ): TFileDetailInfo[] | undefined;
  /** The save-file dialog; the chosen path, or "" when cancelled. */
  SaveDialog(title: string, initialFolder: string, filter: string, fileName: string): string;
  GetImageInfo(path: string): TImageDetailInfo;
  /**
   * Runs a program with `parameters` as its arguments ("name=value" each) and
   * waits; each output line goes to `lineCallback` as plain text. 1 for exit
   * status 0, else 0; false when it could not be run.
   */
  StartRunEx(
    program: string,
    workingFolder?: string,
    show?: boolean,
    lineCallback?: OrvexCallbackName,
    parameters?: OrvexJsonText,
  ): 0 | 1 | false;
  /**
   * Runs a command line and waits; output pieces (`OrvexCallbackData`) go to
   * `outputCallback` meanwhile; `input` members are written to its standard
   * input as "name=value" lines. The exit code (0 when it could not start).
   */
  StartRun(
    commandLine: string,
    workingFolder?: string,
    show?: boolean,
    outputCallback?: OrvexCallbackName,
    input?: OrvexJsonText,
  ): number;
  /**
   * Starts a command line and answers at once. `startCallback` gets the
   * process id as decimal text, `outputCallback` each output piece
   * (`OrvexCallbackData`).
   */
  AsyncStartRun(
    commandLine: string,
    workingFolder?: string,
    show?: boolean,
    startCallback?: OrvexCallbackName,
    outputCallback?: OrvexCallbackName,
    input?: OrvexJsonText,
  ): null;
  /** Ends a process; true when it was ended. Ids 0 to 4 answer undefined. */
  TerminateProcess(processId: number): boolean | undefined;
  /** A known folder by its GUID text ("{...}"); "" unknown, null when not a GUID. */
  GetShellKnowPath(folderId: string): string | null;
  /** Opens an address or a file in the user's program; above 32 on success. */
  OpenUrl(address: string): number;
  /** The folder browser; the chosen folder, or "". */
  SelectDirectory(caption: string, rootFolder: string): string;
  GetTaskbarInfo(): TSystemTaskBarInfo;
  IsWindow(handle: OrvexWindowHandle): boolean;
}

/** `IO`: files, UTF-8 text and JSON files. */
interface OrvexIoOperations {
  FileExists(path: string): boolean;
  DeleteFile(path: string): boolean;
  /** Copies a file, creating the target's folder; `keepExisting` refuses to replace. */
  CopyFile(source: string, target: string, keepExisting: boolean): boolean;
  /** The file's UTF-8 text, "" when it cannot be read. */
  ReadFile(path: string): string;
  /** Writes UTF-8 without a byte-order mark, creating the folder. */
  WriteFile(path: string, text: string): boolean;
  /** The JSON object in the file as text, "{}" when there is none; null for a non-object. */
  ReadJsonFile(path: string): OrvexJsonText | null;
  /** Writes JSON text compactly; false when it is not JSON. */
  WriteJsonFile(path: string, json: OrvexJsonText): boolean;
  /** Deletes a folder with everything in it; true when it is gone. */
  DeleteDirectory(folder: string): boolean;
  /** Creates a folder with its parents; true when it exists afterwards. */
  CreateDirectory(folder: string): boolean;
  /** Diagnostic: traces its arguments, writes nothing. */
  WriteObjectFile(...values: unknown[]): null;
}

/** `NET`: downloads and plain file operations. */
interface OrvexNetOperations {
  /** Downloads into a file while the page waits; an earlier file is kept on failure. */
  Download(address: string, path: string): boolean;
  /**
   * Downloads on a worker; `callback` is then called with "" whether or not it
   * succeeded. false when the address or path is empty.
   */
  AsyncDownload(address: string, path: string, callback: OrvexCallbackName): null | false;
  DeleteFile(path: string): boolean;
  CopyFile(source: string, target: string, keepExisting: boolean): boolean;
  /** The file's text (a byte-order mark selects UTF-8/16); null when unreadable. */
  ReadFile(path: string): string | null;
  WriteFile(path: string, text: string): boolean;
}

/** `CHANNEL`: notices between windows. */
interface OrvexChannelOperations {
  /**
   * Names the global function that receives notices for this window (an
   * identifier path such as "onNotice" or "app.onNotice"; null for any other
   * name). The receiver belongs to the document that registers it.
   */
  RegisterNotifyReceiver(receiver: OrvexCallbackName): true | null;
  UnRegisterNotifyReceiver(): true | null;
  /**
   * Runs the target window's receiver with the notice: one JSON value arrives
   * as that value (an object as an object), any other text as a string.
   */
  Notify(handle: OrvexWindowHandle, notice: OrvexJsonText): true | null;
  /** Sends the notice to every window with a receiver, the sender's included. */
  Broadcast(notice: OrvexJsonText): true;
}

/** `EXTEND`: the on-screen input helper. */
interface OrvexExtendOperations {
  /** Starts the input helper when needed and hands it the text. */
  ShowInputHelper(text: string): null;
}

declare function APPWINDOW<K extends keyof OrvexAppWindowOperations>(
  operation: K,
  ...args: Parameters<OrvexAppWindowOperations[K]>
): ReturnType<OrvexAppWindowOperations[K]>;
declare function SYS<K extends keyof OrvexSysOperations>(
  operation: K,
  ...args: Parameters<OrvexSysOperations[K]>
): ReturnType<OrvexSysOperations[K]>;
declare function IO<K extends keyof OrvexIoOperations>(
  operation: K,
  ...args: Parameters<OrvexIoOperations[K]>
): ReturnType<OrvexIoOperations[K]>;
declare function NET<K extends keyof OrvexNetOperations>(
  operation: K,
  ...args: Parameters<OrvexNetOperations[K]>
): ReturnType<OrvexNetOperations[K]>;
declare function CHANNEL<K extends keyof OrvexChannelOperations>(
  operation: K,
  ...args: Parameters<OrvexChannelOperations[K]>
): ReturnType<OrvexChannelOperations[K]>;
declare function EXTEND<K extends keyof OrvexExtendOperations>(
  operation: K,
  ...args: Parameters<OrvexExtendOperations[K]>
): ReturnType<OrvexExtendOperations[K]>;

// ---------------------------------------------------------------------------
// PROJECT: the product's project module (always answers text)

/** Decrypts Base64 text with the product's key; "" on failure. */
declare function PROJECT(functionName: "Decrypt", cipherText: string): string;
/** The agent id from Config.ini. */
declare function PROJECT(functionName: "GetAgentID", parameters?: string): string;
/** Any other function of the product's module; "" when it has none of that name. */
declare function PROJECT(functionName: string, parameters: string): string;
