#pragma once
// Run in each package page before its own scripts: puts the files the user
// drags onto the window on the drag events, where WebKitGTK leaves
// `dataTransfer.files` empty for a drop from another program. The host
// answers the list and each file's bytes at a reserved package address for
// the asking window only (host/core/browser/dropped_files.h). Listeners on
// the window in the capture phase run before any of the page's own.
namespace orvex::webext {

inline constexpr const char* kDroppedFilesScript = R"JS((() => {
  const base = "orvex://app/.orvex-drop/";
  const read = (what, bytes) => {
    const request = new XMLHttpRequest();
    request.open("GET", base + what, false);
    if (bytes) request.overrideMimeType("text/plain; charset=x-user-defined");
    try { request.send(); } catch (e) { return null; }
    return request.status === 200 ? request.responseText : null;
  };
  // Drag events come many times a second while a drag hovers, and each list
  // costs the host a look at every file: one answer serves a hovering drag,
  // and the drop asks afresh.
  let known = null, knownAt = 0;
  const listed = (fresh) => {
    const now = performance.now();
    if (fresh || known === null || now - knownAt > 500) {
      try { known = JSON.parse(read("list", false) || "[]"); } catch (e) { known = []; }
    }
    knownAt = now;
    return known;
  };
  const withFiles = (event, contents) => {
    const transfer = event.dataTransfer;
    if (!transfer || transfer.files.length > 0 || !transfer.types.includes("text/uri-list")) return;
    const files = listed(contents);
    if (files.length === 0) return;
    Object.defineProperty(transfer, "types", {value: Object.freeze([...transfer.types, "Files"])});
    if (!contents) return;
    const holder = new DataTransfer();
    files.forEach((file, index) => {
      const text = read(String(index), true);
      if (text === null) return;
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
      holder.items.add(new File([bytes], file.name, {type: file.type, lastModified: file.lastModified}));
    });
    Object.defineProperty(transfer, "files", {value: holder.files});
    Object.defineProperty(transfer, "items", {value: holder.items});
  };
  addEventListener("dragenter", (event) => withFiles(event, false), true);
  addEventListener("dragover", (event) => withFiles(event, false), true);
  addEventListener("drop", (event) => withFiles(event, true), true);
})();)JS";

}  // namespace orvex::webext
