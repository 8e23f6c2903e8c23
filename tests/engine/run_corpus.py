#!/usr/bin/env python3
"""Runs the corpus score over the none and simple cases and fails only on crashes, timeouts
and load errors: a differing image is reported, not failed."""
import json, subprocess, sys, tempfile, os

score, corpus, render = sys.argv[1], sys.argv[2], sys.argv[3]
# The environment's corpus wins over the configured one, as in the other corpus tests.
corpus = os.path.join(os.environ.get("ZEP_CORPUS_DIR") or corpus, "render")
missing = [p for p in (score, corpus) if not os.path.exists(p)]
if not missing and not os.listdir(corpus):
    missing = [corpus]
if missing:
    print("the test corpus is absent: no %s (set ZEP_CORPUS_DIR)" % missing[0])
    sys.exit(1 if os.environ.get("ZEP_CORPUS_REQUIRED") == "1" else 77)
with tempfile.TemporaryDirectory() as tmp:
    out = os.path.join(tmp, "score.json")
    p = subprocess.run([sys.executable, score, corpus, "--render", render,
                        "--only", "none,simple", "--json", out])
    if p.returncode not in (0, 1) or not os.path.exists(out):
        print("scoring did not finish (exit %d)" % p.returncode)
        sys.exit(1)
    data = json.load(open(out))
cases = data["cases"] if isinstance(data, dict) else data
broken = [c for c in cases if c["result"] in ("crash", "timeout", "error", "bad-png")]
passed = [c for c in cases if c["result"] in ("strict", "lenient")]
print("corpus: %d of %d cases pass" % (len(passed), len(cases)))
for c in broken:
    print("BROKEN %s: %s %s" % (c["case"], c["result"], c.get("stderr", "")))
sys.exit(1 if broken else 0)
