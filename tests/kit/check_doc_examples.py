#!/usr/bin/env python3
"""Every JavaScript and TypeScript block of the docs, checked by tsc.

Usage: check_doc_examples.py TSC SOURCE_DIR WORK_DIR

Each ```js / ```ts block of README.md and docs/*.md becomes a module of its
own (so blocks may reuse names) named after its place, e.g.
"page-api.md.L123.js" for the block that starts on line 123, checked with the
starter's settings (strict, checkJs) against kit/orvex.d.ts. tsc's messages
name that file and line, so a failure points at the doc. Exits with tsc's
status; 1 when no block was found at all.
"""
import json
import pathlib
import re
import shutil
import subprocess
import sys

LANGUAGES = {"js": "js", "javascript": "js", "ts": "ts", "typescript": "ts"}


def blocks(path):
    lines = path.read_text(encoding="utf-8").splitlines()
    found, language, start, body = [], None, 0, []
    for number, line in enumerate(lines, 1):
        fence = re.match(r"^\s*```(\w*)\s*$", line)
        if fence and language is None and fence.group(1) in LANGUAGES:
            language, start, body = LANGUAGES[fence.group(1)], number, []
        elif fence and language is not None:
            found.append((start, language, body))
            language = None
        elif language is not None:
            body.append(line)
    return found


def main():
    tsc, source, work = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    shutil.copy(source / "kit" / "orvex.d.ts", work / "orvex.d.ts")
    files = ["orvex.d.ts"]
    docs = [source / "README.md"] + sorted((source / "docs").glob("*.md"))
    for doc in docs:
        for start, language, body in blocks(doc):
            name = f"{doc.name}.L{start}.{language}"
            # A module of its own: top-level names of one block never clash
            # with another's.
            (work / name).write_text("\n".join(body) + "\nexport {};\n", encoding="utf-8")
            files.append(name)
    if len(files) == 1:
        print("no JavaScript or TypeScript blocks found in the docs")
        return 1
    starter = json.loads((source / "kit" / "starter" / "jsconfig.json").read_text())
    config = {"compilerOptions": starter["compilerOptions"], "files": files}
    (work / "jsconfig.json").write_text(json.dumps(config, indent=2))
    print(f"checking {len(files) - 1} blocks: {' '.join(files[1:])}")
    sys.stdout.flush()
    return subprocess.call([tsc, "-p", str(work / "jsconfig.json")])


if __name__ == "__main__":
    sys.exit(main())
