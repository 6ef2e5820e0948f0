// Reports through the title, which becomes the window's caption:
// "loaded <scheme> <ranged answer> <missing answer> case:<other case answer>".
(async () => {
  const parts = ["loaded", location.protocol];
  try {
    const ranged = await fetch("data/digits.txt", { headers: { Range: "bytes=2-5" } });
    parts.push(ranged.status + ":" + (await ranged.text()));
  } catch (e) {
    parts.push("range-error");
  }
  try {
    const missing = await fetch("data/missing.txt");
    parts.push(String(missing.status));
  } catch (e) {
    parts.push("missing-error");
  }
  try {
    // Names compare without regard to case, in the package and on disk.
    const other = await fetch("DATA/Digits.TXT");
    parts.push("case:" + other.status);
  } catch (e) {
    parts.push("case-error");
  }
  document.title = parts.join(" ");
})();
