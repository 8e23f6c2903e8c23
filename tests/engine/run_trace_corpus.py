#!/usr/bin/env python3
"""Runs the trace corpus score and fails only on crashes, hangs and movies that do not load:
output that differs from the recording is reported, not failed.

usage: run_trace_corpus.py SCORE_TRACE CORPUS_DIR 'ZPACK trace'
CORPUS_DIR is the trace folder; ZEP_CORPUS_DIR in the environment, when set, names the corpus
root instead (its trace/ folder is used). Without a corpus the run is skipped (exit 77)."""
import json, os, subprocess, sys, tempfile

score, corpus, run = sys.argv[1], sys.argv[2], sys.argv[3]
if os.environ.get("ZEP_CORPUS_DIR"):
    corpus = os.path.join(os.environ["ZEP_CORPUS_DIR"], "trace")
if not os.path.isdir(corpus) or not os.listdir(corpus) or not os.path.exists(score):
    # Where the corpus is required (CI), its absence fails the run instead of skipping it.
    if os.environ.get("ZEP_CORPUS_REQUIRED") == "1":
        print("the trace corpus is absent (%s) but required" % corpus)
        sys.exit(1)
    print("no trace corpus at %s: skipped" % corpus)
    sys.exit(77)
# Sanitizer builds run several times slower: they get a longer limit per case.
timeout = os.environ.get("ZEP_TRACE_TIMEOUT", "20")
with tempfile.TemporaryDirectory() as tmp:
    out = os.path.join(tmp, "score.json")
    p = subprocess.run([sys.executable, score, corpus, "--run", run, "--jobs", "2", "--timeout", timeout, "--json", out],
                       stdout=subprocess.PIPE, universal_newlines=True)
    if p.returncode != 0 or not os.path.exists(out):
        print(p.stdout)
        print("scoring did not finish (exit %d)" % p.returncode)
        sys.exit(1)
    rows = json.load(open(out))
# The summary the scorer printed after its list of differing cases.
summary = [l for l in p.stdout.splitlines() if not l.startswith("FAIL ")]
print("\n".join(summary))
broken = [r for r in rows if r["result"] in ("crash", "timeout", "error", "exit")]
passed = sum(r["result"] == "pass" for r in rows)
print("trace corpus: %d of %d cases pass" % (passed, len(rows)))
for r in broken:
    print("BROKEN %s: %s %s" % (r["case"], r.get("reason", r["result"]), " ".join(r.get("stderr", []))))
sys.exit(1 if broken else 0)
