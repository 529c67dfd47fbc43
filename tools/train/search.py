# SPDX-License-Identifier: GPL-3.0-or-later
"""Architecture search for the students: trains each named variant, converts
it, and prints its figures on CARER val and both diary dev sets next to its
time per note on TensorFlow Lite 2.2.0 (one thread, stock kernels).

    .venv-train/bin/python tools/train/search.py emotion NAME [NAME...] [--transfer gold|committed|FILE]
"""
from __future__ import annotations

import argparse
import json
import os
import time
from dataclasses import replace
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[2]

EMOTION_VARIANTS = {
    "lstm48": dict(arch="lstm", dim=32, lstm=48, hidden=64),
    "bilstm96": dict(arch="bilstm", dim=96, lstm=96, hidden=128, glove=True, batch=128, lr=3e-3),
    "bilstm128": dict(arch="bilstm", dim=128, lstm=128, hidden=128, glove=True, batch=128, lr=3e-3),
    "bilstm128-noglove": dict(arch="bilstm", dim=128, lstm=128, hidden=128),
    "bilstm192": dict(arch="bilstm", dim=128, lstm=192, hidden=192, glove=True, batch=128, lr=3e-3),
    "bilstm256": dict(arch="bilstm", dim=160, lstm=256, hidden=256, glove=True, batch=128, lr=3e-3),
}

SENTIMENT_VARIANTS = {
    "conv64": dict(arch="conv", conv=64, dim=64, glove=True),
    "bilstm96": dict(arch="bilstm", lstm=96, dim=96, glove=True, batch=128),
    "bilstm128": dict(arch="bilstm", lstm=128, dim=100, glove=True, batch=128),
    "bilstm192": dict(arch="bilstm", lstm=192, dim=128, glove=True, batch=128),
}


def log(msg: str) -> None:
    print(f"[{time.strftime('%H:%M:%S')}] {msg}", flush=True)


def time_emotion(model_bytes: bytes, rt, lengths=(40, 130, 512), repeats=5) -> dict:
    import tflite22
    m = tflite22.Model(rt, model_bytes, threads=1)
    out = {}
    rng = np.random.default_rng(0)
    for n in lengths:
        ids = np.concatenate([[2], rng.integers(5, 1000, n - 2), [3]])[None].astype(np.int32)
        m.run(ids)
        t0 = time.perf_counter()
        for _ in range(repeats):
            m.run(ids)
        out[n] = 1000 * (time.perf_counter() - t0) / repeats
    return out


def main() -> None:
    ap = argparse.ArgumentParser()
    ap.add_argument("kind", choices=("emotion", "sentiment"))
    ap.add_argument("names", nargs="+")
    ap.add_argument("--transfer", default="gold")
    ap.add_argument("--epochs", type=int, default=4)
    ap.add_argument("--out", default=str(ROOT / "build-train" / "search"))
    args = ap.parse_args()
    import tensorflow as tf
    threads = int(os.environ.get("PENWICK_TRAIN_THREADS", "2"))
    tf.config.threading.set_intra_op_parallelism_threads(threads)
    tf.config.threading.set_inter_op_parallelism_threads(1)
    import convert
    import emotion
    import tflite22
    rt = tflite22.Runtime()
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    if args.kind == "sentiment":
        import sentiment
        import twins
        for name in args.names:
            cfg = replace(sentiment.SentimentConfig(negations=3000, transfer=args.transfer, epochs=args.epochs),
                          **SENTIMENT_VARIANTS[name])
            t0 = time.time()
            model, tokens, val, history = sentiment.train(cfg, log=log)
            infer = sentiment.export_weights(model, cfg, len(tokens))
            b = convert.to_tflite(infer, [1, twins.SENTIMENT_SLOTS], tf.float32)
            m = tflite22.Model(rt, b, threads=1)
            x = np.ones((1, twins.SENTIMENT_SLOTS), dtype=np.float32)
            m.run(x)
            t1 = time.perf_counter()
            for _ in range(5):
                m.run(x)
            res = {"name": name, "train_s": time.time() - t0, "bytes": len(b), "params": int(infer.count_params()),
                   "ms_stock_2_2": 1000 * (time.perf_counter() - t1) / 5, "operators": convert.operators(b),
                   "last": {k: v["accuracy"] for k, v in history[-1].items()}}
            log(json.dumps(res))
            (out / f"sentiment-{name}-{Path(args.transfer).stem}.json").write_text(json.dumps(res, indent=1, default=str))
        return
    for name in args.names:
        cfg = replace(emotion.EmotionConfig(negations=3000, transfer=args.transfer, epochs=args.epochs),
                      **EMOTION_VARIANTS[name])
        t0 = time.time()
        models, tokens, rowmap, seqs, history = emotion.train(cfg, log=log)
        infer = emotion.export_weights(models, cfg, tokens, rowmap, seqs)
        b = convert.to_tflite(infer, [1, None], tf.int32)
        res = {"name": name, "config": vars(cfg), "train_s": time.time() - t0, "bytes": len(b),
               "params": int(infer.count_params()), "ms_stock_2_2": time_emotion(b, rt), "last": history[-1]}
        res["last"] = {k: {"accuracy": v["accuracy"], "macro_f1": v["macro_f1"]} for k, v in history[-1].items()}
        log(json.dumps({k: res[k] for k in ("name", "train_s", "bytes", "params", "ms_stock_2_2", "last")}))
        (out / f"emotion-{name}-{Path(args.transfer).stem}.json").write_text(json.dumps(res, indent=1, default=str))


if __name__ == "__main__":
    main()
