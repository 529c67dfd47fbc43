# SPDX-License-Identifier: GPL-3.0-or-later
"""Peer side of the WordPiece benchmark: HuggingFace tokenizers with a WordPiece
model on the shipped emotion vocabulary, configured to cut like Penwick (single
spaces only, lower-casing, "[CLS]" … "[SEP]", at most 512 ids). Prints one JSON
object with the best of three passes over the corpus and, with --compare, how
many lines got other ids than the C++ tokenizer."""
import argparse
import json
import os
import struct
import time
from pathlib import Path

# One thread, before the library starts its pool.
os.environ["RAYON_NUM_THREADS"] = "1"
os.environ["TOKENIZERS_PARALLELISM"] = "false"

from tokenizers import Tokenizer, models, normalizers, pre_tokenizers, processors  # noqa: E402

from reference import load_vocab  # noqa: E402


def make_tokenizer(vocab):
    # The shipped vocabulary's ids; no word is too long to be cut.
    tok = Tokenizer(models.WordPiece(vocab, unk_token="[UNK]", max_input_chars_per_word=1 << 30))
    tok.normalizer = normalizers.Lowercase()
    tok.pre_tokenizer = pre_tokenizers.Split(" ", behavior="removed")
    tok.post_processor = processors.TemplateProcessing(
        single="[CLS] $A [SEP]", special_tokens=[("[CLS]", vocab["[CLS]"]), ("[SEP]", vocab["[SEP]"])]
    )
    tok.enable_truncation(max_length=512)
    return tok


def read_cpp_ids(path):
    data = Path(path).read_bytes()
    out, pos = [], 0
    while pos < len(data):
        (n,) = struct.unpack_from("<I", data, pos)
        pos += 4
        out.append(list(struct.unpack_from(f"<{n}i", data, pos)))
        pos += 4 * n
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True, type=Path)
    ap.add_argument("--vocab", required=True, type=Path)
    ap.add_argument("--compare", type=Path, help="wordpiece_peer_bench --ids output")
    ap.add_argument("--passes", type=int, default=3)
    args = ap.parse_args()

    text = (args.data / "corpus.txt").read_text(encoding="utf-8")
    lines = text[:-1].split("\n") if text.endswith("\n") else text.split("\n")
    tok = make_tokenizer(load_vocab(args.vocab))
    report = {"lines": len(lines), "bytes": len(text.encode())}
    if args.compare:
        ours = read_cpp_ids(args.compare)
        encodings = tok.encode_batch(lines)
        mismatches, examples = 0, []
        for i, enc in enumerate(encodings):
            theirs = [t for t in enc.ids if t > 0]
            mine = ours[i] if i < len(ours) else None
            if theirs != mine:
                mismatches += 1
                if len(examples) < 3:
                    examples.append({"line": i, "text": lines[i][:200], "hf": theirs[:40], "cpp": (mine or [])[:40]})
        report.update(compared=len(lines), cpp_lines=len(ours), mismatches=mismatches, examples=examples)
    else:
        best = None
        for _ in range(args.passes):
            t0 = time.perf_counter()
            encodings = tok.encode_batch(lines)
            elapsed = time.perf_counter() - t0
            best = elapsed if best is None else min(best, elapsed)
        report["seconds"] = best
        report["ids"] = sum(len(e.ids) for e in encodings)
    print(json.dumps(report))


if __name__ == "__main__":
    main()
