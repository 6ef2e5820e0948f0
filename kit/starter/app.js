// @ts-check
/// <reference path="orvex.d.ts" />
// The page's script. orvex.d.ts describes every bridge member; editors and
// `tsc -p .` check calls against it (jsconfig.json turns the checks on).

document.addEventListener("DOMContentLoaded", () => {
  const answer = /** @type {HTMLElement} */ (document.getElementById("answer"));
  const bar = /** @type {HTMLElement} */ (document.getElementById("bar"));

  // Dragging the bar moves the frameless window.
  bar.addEventListener("mousedown", (event) => {
    if (event.target === bar) SetWindowDraggabled(GetWindowHandle(), true);
  });
  document.getElementById("minimise")?.addEventListener("click", () => {
    SetWindowState(GetWindowHandle(), 1);
  });
  document.getElementById("close")?.addEventListener("click", () => Quit());
  document.getElementById("monitors")?.addEventListener("click", () => {
    answer.textContent = JSON.stringify(SYS("GetMonitors"), null, 2);
  });
});
