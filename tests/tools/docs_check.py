#!/usr/bin/env python3
"""What README.md, CONTRIBUTING.md and docs/*.md name must exist, so that a reader who copies a
command or follows a link is never sent nowhere:

- every `make <target>`: a rule of its own in the Makefile whose dry run (`make -n`) succeeds and
  does something (a merge that drops a documented command fails here);
- every `--preset <name>`: a preset of CMakePresets.json;
- every test label (`-L <label>`, `-LE <label>`, "label `<label>`"): a label some test has;
- every `-R <pattern>`: matches a test's name;
- every repository path in backquotes or in a code block (`native/...`, `tests/...`, `cmake/...`,
  ...; `*` and `<...>` match any part): a file git tracks, or a folder holding one;
- every relative link, anchor and image: checked offline by remark-validate-links (tests/docs/).

Usage: docs_check.py [source folder]
"""
import fnmatch
import glob
import json
import os
import re
import subprocess
import sys

TOP = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                      os.path.join(os.path.dirname(__file__), "..", ".."))
PATH_ROOTS = ("native/", "tests/", "cmake/", "src/", "bench/", "docs/", ".ci/")
TOP_FILES = ("Makefile", "CMakeLists.txt", "CMakePresets.json", "README.md", "CONTRIBUTING.md",
             ".clang-format", ".gitignore")


def pages():
    found = [p for p in ("README.md", "CONTRIBUTING.md") if os.path.exists(os.path.join(TOP, p))]
    found += sorted(os.path.relpath(p, TOP) for p in glob.glob(os.path.join(TOP, "docs", "*.md")))
    return found


def code_texts(text):
    """Inline code spans and code-block lines, each as (line number, text)."""
    texts = []
    in_block = False
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("```"):
            in_block = not in_block
            continue
        if in_block:
            texts.append((number, line.strip()))
        else:
            texts += [(number, span) for span in re.findall(r"`([^`]+)`", line)]
    return texts


def make_targets(code):
    targets = []
    for match in re.finditer(r"(?:^|[;&|(]\s*)make((?:\s+[A-Za-z][\w-]*(?:=\S*)?)+)", code):
        for word in match.group(1).split():
            if "=" not in word:
                targets.append(word)
    return targets


def makefile_rules():
    env = {k: v for k, v in os.environ.items()
           if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES")}
    out = subprocess.run(["make", "-p", "-n", "-q", "-f", "Makefile"], cwd=TOP, env=env,
                         capture_output=True, text=True).stdout
    rules = {m.group(1) for m in re.finditer(r"^([a-z][a-z0-9-]*):(?!=)", out, re.M)}
    return rules, env


def test_facts(files):
    """The labels and test names the CMake files give."""
    labels, names = set(), set()
    for name in files:
        if not (name.endswith(".cmake") or os.path.basename(name) == "CMakeLists.txt"):
            continue
        with open(os.path.join(TOP, name)) as f:
            text = f.read()
        for match in re.finditer(r"\bLABELS((?:\s+[a-z][a-z0-9_]*)+)", text):
            labels.update(match.group(1).split())
        names.update(re.findall(r"(?:corvane_add_test\(|add_test\(NAME\s+)([A-Za-z][\w-]*)", text))
    names.update("page_" + os.path.basename(p)[:-len(".test.mjs")]
                 for p in glob.glob(os.path.join(TOP, "tests", "page", "*.test.mjs")))
    names.update(os.path.basename(p)[:-len(".cpp")]
                 for p in glob.glob(os.path.join(TOP, "tests", "fuzz", "fuzz_*.cpp")))
    return labels, names


def tracked_files():
    out = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard"],
                         cwd=TOP, capture_output=True, text=True, check=True).stdout
    return out.split()


def path_candidates(code):
    """Words of a code text that name a repository path."""
    found = []
    for word in re.split(r"[\s,;()=\"']+", code):
        word = word.rstrip(".:")
        if word.startswith(PATH_ROOTS) or word in TOP_FILES:
            found.append(word)
    return found


def path_exists(path, files):
    if path in files:
        return True
    pattern = re.sub(r"<[^>]*>|…", "*", path)
    if pattern.endswith("/"):
        return any(f.startswith(pattern) for f in files) if "*" not in pattern else \
            any(fnmatch.fnmatch(f, pattern + "*") for f in files)
    if "*" in pattern:
        return any(fnmatch.fnmatch(f, pattern) for f in files)
    return any(f.startswith(path + "/") for f in files)


def check_links(names):
    modules = os.path.join(TOP, "tests", "docs", "node_modules")
    remark = os.path.join(modules, ".bin", "remark")
    plugin = os.path.join(modules, "remark-validate-links", "index.js")
    if not os.path.exists(remark) or not os.path.exists(plugin):
        return [f"{remark} is missing: run `make setup` (it installs tests/docs' npm packages)"]
    result = subprocess.run(
        [remark, "--quiet", "--frail", "--no-stdout", "--no-config", "--no-ignore",
         "--no-color", "--use", plugin + "=repository:false", *names],
        cwd=TOP, capture_output=True, text=True)
    if result.returncode == 0:
        return []
    said = (result.stderr + result.stdout).strip()
    return ["relative links, anchors or images do not resolve:\n" +
            "\n".join("  " + line for line in said.splitlines())]


def main():
    names = pages()
    if "README.md" not in names:
        print("README.md is missing")
        return 1
    rules, make_env = makefile_rules()
    files = set(tracked_files())
    labels, test_names = test_facts(files)
    with open(os.path.join(TOP, "CMakePresets.json")) as f:
        presets = {p["name"] for p in json.load(f)["configurePresets"]}

    problems = []
    counts = {"make targets": set(), "presets": set(), "labels": set(), "test names": set(),
              "paths": set()}
    for page in names:
        with open(os.path.join(TOP, page)) as f:
            text = f.read()
        for number, code in code_texts(text):
            where = f"{page}:{number}"
            for target in make_targets(code):
                counts["make targets"].add(target)
                if target not in rules:
                    problems.append(f"{where}: make {target}: the Makefile has no rule for it")
            for preset in re.findall(r"--preset[= ]+([a-z][\w-]*)", code):
                counts["presets"].add(preset)
                if preset not in presets:
                    problems.append(f"{where}: preset {preset}: not in CMakePresets.json")
            for label in re.findall(r"(?:^|\s)-LE?\s+([a-z][\w]*)", code):
                counts["labels"].add(label)
                if label not in labels:
                    problems.append(f"{where}: test label {label}: no test has it")
            for pattern in re.findall(r"(?:^|\s)-R\s+'?([^\s']+)", code):
                counts["test names"].add(pattern)
                if pattern.startswith("<"):
                    continue
                if not any(re.search(pattern, name) for name in test_names):
                    problems.append(f"{where}: -R {pattern}: matches no test's name")
            for path in path_candidates(code):
                counts["paths"].add(path)
                if not path_exists(path, files):
                    problems.append(f"{where}: {path}: no such file or folder in the repository")
        for number, line in enumerate(text.splitlines(), 1):
            for label in re.findall(r"\blabel(?:led)? `([a-z]\w*)`", line):
                counts["labels"].add(label)
                if label not in labels:
                    problems.append(f"{page}:{number}: test label {label}: no test has it")

    for target in sorted(counts["make targets"] & rules):
        out = subprocess.run(["make", "-n", target], cwd=TOP, env=make_env, capture_output=True,
                             text=True)
        if out.returncode != 0:
            tail = "\n".join("  " + line for line in (out.stdout + out.stderr).splitlines()[-5:])
            problems.append(f"make {target}: dry run failed:\n{tail}")
        elif f"Nothing to be done for '{target}'" in out.stdout + out.stderr:
            problems.append(f"make {target}: the rule does nothing")

    problems += check_links(names)

    for problem in problems:
        print(problem)
    print(f"{len(names)} pages: " +
          ", ".join(f"{len(found)} {kind}" for kind, found in counts.items()) +
          " checked, and their links" + (f"; {len(problems)} problems" if problems else "; all fine"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
