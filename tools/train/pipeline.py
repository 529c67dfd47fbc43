# SPDX-License-Identifier: GPL-3.0-or-later
"""The whole model pipeline: data, vocabularies, training, conversion, checks
on the program's runtime, evaluation, fixtures and the model card.

    python tools/train/pipeline.py [--out build-train] [--cli PATH] [--accept]

Candidates go to <out>/candidates/. With --accept, and only when every check
passes, they replace the shipped files in assets/models/ and the fixtures in
tests/fixtures/ are written again from them.
"""
from __future__ import annotations

import argparse
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

import numpy as np

import calibration
import common
import convert
import data
import emotion
import fixtures
import sentiment
import tflite22
import transfer
import twins

ROOT = Path(__file__).resolve().parents[2]
ASSETS = ROOT / "assets" / "models"
FIXTURES = ROOT / "tests" / "fixtures"

EMOTION = emotion.EmotionConfig(arch="bilstm", dim=128, lstm=128, hidden=128, glove=True, batch=128, lr=3e-3,
                                 epochs=3, augment_copies=1, negations=3000, transfer="committed",
                                 more_diaries=2 * transfer.MORE_DIARIES, diary_own=0.7, teacher_temperature=0.7)
SENTIMENT = sentiment.SentimentConfig(arch="bilstm", lstm=128, dim=100, glove=True, batch=128, negations=3000,
                                      transfer="committed", more_diaries=transfer.MORE_DIARIES)

TARGETS = {"emotion_accuracy": 0.94, "emotion_macro_f1": 0.91, "typed_drop": 0.01,
           "sentiment_accuracy": 0.88, "max_bytes": 60 * 1000 * 1000, "ece": 0.05}
# Converted file against the Keras model, on raw scores / probabilities.
TOLERANCE = 1e-4


def log(msg: str) -> None:
    print(f"[{time.strftime('%H:%M:%S')}] {msg}", flush=True)


# ------------------------------------------------------------ runtime checks

def emotion_check_texts() -> list[str]:
    val = data.read_carer("val.txt")
    return ([""] + [e.text for e in val[:150]] + [data.typed(e.text) for e in val[150:200]]
            + fixtures.HAND_MADE + [" ".join(["happy!"] * 300)])


def check_emotion_file(model_bytes, keras_model, vocab, rt) -> dict:
    """Loads the file on the program's runtime and compares it with Keras over
    sequences of many lengths (2 for an empty text up to 512). Each run
    follows a run of another input of the same length, which is when the
    runtime keeps tensors (and any state in them) from the run before."""
    m = tflite22.Model(rt, model_bytes)
    worst, lengths = 0.0, set()
    for text in emotion_check_texts():
        for chunk in twins.split_text(text):
            ids = np.array([twins.emotion_ids(chunk, vocab)], dtype=np.int32)
            lengths.add(ids.shape[1])
            m.run(np.concatenate([ids[:, :1], ids[:, 1:][:, ::-1] + 1], axis=1) % len(vocab))
            got = m.run(ids)
            if got.shape != (1, 6):
                raise RuntimeError(f"emotion output shape {got.shape}")
            worst = max(worst, float(np.abs(got - keras_model(ids, training=False).numpy()).max()))
    if worst > TOLERANCE or min(lengths) != 2 or max(lengths) != 512:
        raise RuntimeError(f"emotion file differs from Keras by {worst} (lengths {min(lengths)}..{max(lengths)})")
    return {"max_abs_diff": worst, "lengths": [min(lengths), max(lengths)]}


def check_sentiment_file(model_bytes, keras_model, vocab, texts, rt) -> dict:
    m = tflite22.Model(rt, model_bytes)
    x = sentiment.encode(texts, vocab)
    ref = keras_model.predict(x, batch_size=256, verbose=0)
    worst = 0.0
    for i in range(len(texts)):
        got = m.run(x[i:i + 1])
        if got.shape != (1, 2):
            raise RuntimeError(f"sentiment output shape {got.shape}")
        worst = max(worst, float(np.abs(got[0] - ref[i]).max()))
    if worst > TOLERANCE:
        raise RuntimeError(f"sentiment file differs from Keras by {worst}")
    return {"max_abs_diff": worst}


def classify_emotion(m: tflite22.Model, text: str, vocab) -> tuple[int, float]:
    """The program's emotion classify on the program's runtime."""
    return twins.classify_emotion(lambda ids: m.run(np.array([ids], dtype=np.int32))[0], text, vocab)


def classify_sentiment(m: tflite22.Model, text: str, vocab) -> tuple[int, float]:
    return twins.classify_sentiment(lambda ids: m.run(np.array([ids], dtype=np.float32))[0], text, vocab)


def eval_emotion_runtime(model_bytes, vocab, rt, sets) -> dict:
    m = tflite22.Model(rt, model_bytes, threads=1)
    out = {}
    for name, rows in sets.items():
        pred = [classify_emotion(m, t, vocab)[0] for t, _ in rows]
        out[name] = common.scores([l for _, l in rows], pred, 6)
    return out


def eval_sentiment_runtime(model_bytes, vocab, rt, sets) -> dict:
    m = tflite22.Model(rt, model_bytes, threads=1)
    out = {}
    for name, rows in sets.items():
        pred = [classify_sentiment(m, t, vocab)[0] for t, _ in rows]
        out[name] = common.scores([l for _, l in rows], pred, 2)
    return out


# ------------------------------------------------------------ penwick-cli

def write_eval_file(path: Path, rows, labels) -> None:
    with open(path, "w", encoding="utf-8") as f:
        for t, l in rows:
            if "\t" in t or "\n" in t or "\r" in t:
                raise ValueError("eval lines hold one text each")
            f.write(f"{labels[l]}\t{t}\n")


def cli_eval(cli: Path, kind: str, file: Path, models: Path) -> dict:
    res = subprocess.run([str(cli), "eval", kind, str(file), "--models", str(models)],
                         capture_output=True, text=True, check=True)
    last = res.stdout.strip().splitlines()[-1]
    m = re.fullmatch(r"accuracy=([\d.]+) macro_f1=([\d.]+) n=(\d+)", last)
    if not m:
        raise RuntimeError(f"penwick-cli eval said: {res.stdout}{res.stderr}")
    return {"accuracy": float(m[1]), "macro_f1": float(m[2]), "n": int(m[3])}


def find_cli(given: str | None) -> Path | None:
    if given:
        return Path(given)
    for build in sorted(ROOT.glob("build*")):
        for cand in (build / "penwick-cli", build / "tools" / "cli" / "penwick-cli"):
            if cand.is_file() and os.access(cand, os.X_OK):
                return cand
    return None


# ------------------------------------------------------------ speed

def note_of_words(n_words: int, lines: int = 1) -> str:
    val = [e.text for e in data.read_carer("val.txt")]
    words = " ".join(data.typed(t) for t in val).split(" ")
    per_line = n_words // lines
    out = [" ".join(words[i * per_line:(i + 1) * per_line]) for i in range(lines)]
    return "\n".join(out)


def measure_speed(emo_bytes, emo_vocab, sen_bytes, sen_vocab, rt, repeats=5) -> dict:
    """Median wall time of emotion + sentiment over a note, single thread,
    tokenization included (Python twins, so slower than the program's)."""
    emo = tflite22.Model(rt, emo_bytes, threads=1)
    sen = tflite22.Model(rt, sen_bytes, threads=1)
    out = {}
    for name, text in (("100 words", note_of_words(100)),
                       ("3,000 words in 100 lines", note_of_words(3000, 100))):
        times, model_times = [], []
        for _ in range(repeats):
            t0 = time.perf_counter()
            classify_emotion(emo, text, emo_vocab)
            sen.run(np.array([twins.sentiment_ids(text, sen_vocab)], dtype=np.float32))
            times.append(time.perf_counter() - t0)
        ids = [np.array([twins.emotion_ids(c, emo_vocab)], dtype=np.int32) for c in twins.split_text(text)]
        sx = np.array([twins.sentiment_ids(text, sen_vocab)], dtype=np.float32)
        for _ in range(repeats):
            t0 = time.perf_counter()
            for x in ids:
                emo.run(x)
            sen.run(sx)
            model_times.append(time.perf_counter() - t0)
        out[name] = {"median_ms_with_python_tokenizer": 1000 * statistics.median(times),
                     "median_ms_models_only": 1000 * statistics.median(model_times),
                     "emotion_runs": len(ids)}
    return out


def run_bench() -> dict:
    """The program's own benchmark over the shipped files, when it is built:
    median of five repetitions, in milliseconds."""
    for build in sorted(ROOT.glob("build*")):
        exe = build / "bench" / "classify_bench"
        if exe.is_file():
            res = subprocess.run([str(exe), "--benchmark_filter=Classify", "--benchmark_repetitions=5",
                                  "--benchmark_min_time=0.5", "--benchmark_format=json"],
                                 capture_output=True, text=True, check=True)
            rows = json.loads(res.stdout)["benchmarks"]
            out = {r["run_name"]: r["real_time"] / 1000.0 for r in rows
                   if r.get("aggregate_name") == "median" and r.get("time_unit") == "us"}
            log(f"bench: {out}")
            return out
    return {}


# ------------------------------------------------------------ calibration

def diary_sets(kind: str) -> dict[str, list[tuple[str, int]]]:
    col = 0 if kind == "emotion" else 1
    return {name: [(row[2], row[col]) for row in data.read_diary(name)] for name in data.DIARY_SETS}


def calibrate(kind: str, logits_of, scale_layers, log) -> dict:
    """Chooses one temperature on the diary dev sets together (one number,
    chosen on the sets that choose models): the one whose worse set has the
    least calibration error. Folds it into the last layer, so the file's
    scores are the calibrated ones. Each set is also judged with the
    temperature of the other set alone, to show how much the choice leans on
    the set it is judged on."""
    sets = diary_sets(kind)
    z = {k: logits_of([t for t, _ in v]) for k, v in sets.items()}
    y = {k: np.array([l for _, l in v]) for k, v in sets.items()}
    t = calibration.minimax_temperature([(z[k], y[k]) for k in sets])
    names = list(sets)
    crossed = {}
    for a, b in ((names[0], names[1]), (names[1], names[0])):
        tb = calibration.minimax_temperature([(z[b], y[b])])
        crossed[a] = {"temperature_from_other": tb, "ece": calibration.set_eces([(z[a], y[a])], tb)[0]}
    scale_layers(1.0 / t)
    log(f"{kind}: temperature {t:.3f} (crossed: {crossed})")
    return {"temperature": t, "crossed": crossed}


def reliability_tables(kind: str, classify, sets: dict) -> dict:
    """Through the program's classify on its runtime: each set's reliability
    table and ECE of the score the program shows, and the mixed-mood table."""
    out = {}
    for name, rows in sets.items():
        got = [classify(t) for t, _ in rows]
        conf = np.array([sc for _, sc in got])
        right = np.array([lab == l for (lab, _), (_, l) in zip(got, rows)])
        out[name] = {"ece": calibration.ece(conf, right), "perfect_ece": calibration.perfect_ece(conf),
                     "accuracy": float(right.mean()), "n": len(rows),
                     "table": calibration.reliability(conf, right),
                     "thresholds": calibration.threshold_table(conf, right)}
    return out


# ------------------------------------------------------------ main

def wait_for_labels(path: str) -> None:
    """scripts/train-teacher may still be labelling: its ".key" file comes last."""
    while path.endswith(".jsonl") and not Path(path).with_suffix(".key").is_file():
        log(f"waiting for {path}")
        time.sleep(30)


def override(cfg, settings: list[str]) -> None:
    """Sets FIELD=VALUE fields of a configuration, each value read as its field's type."""
    import dataclasses
    fields = {f.name: f for f in dataclasses.fields(cfg)}
    for item in settings:
        name, sep, value = item.partition("=")
        if not sep or name not in fields:
            raise ValueError(f"{item!r}: expected FIELD=VALUE with one of: {', '.join(fields)}")
        kind = type(getattr(cfg, name))
        setattr(cfg, name, value.lower() in ("1", "true", "yes") if kind is bool else kind(value))


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=str(ROOT / "build-train"))
    ap.add_argument("--cli", help="penwick-cli to check candidates with (default: look in build*/)")
    ap.add_argument("--accept", action="store_true", help="ship the candidates when every check passes")
    ap.add_argument("--force", action="store_true",
                    help="with --accept: ship even when an accuracy target is missed (the card says which); "
                         "runtime, size and parity checks still have to pass")
    ap.add_argument("--teacher-cache",
                    help="train the students on the teachers' labels in this folder (scripts/train-teacher's "
                         "output) instead of the committed soft labels in tools/train/soft_labels/")
    ap.add_argument("--quick", type=int, default=0,
                    help="a check of the pipeline: train each student on this many texts for one epoch, "
                         "with only the texts' own labels (never with --accept)")
    ap.add_argument("--gold", action="store_true",
                    help="train on the texts' own labels only (no teacher): a start for --emotion-init")
    ap.add_argument("--emotion-init", help="start the emotion student from <out>/emotion_weights.npz of an "
                                           "earlier run (same vocabulary)")
    ap.add_argument("--more-diaries", type=int, help="made-up entries from the wider blocks that both students "
                                                     f"learn with their own labels (default: emotion "
                                                     f"{EMOTION.more_diaries}, sentiment {SENTIMENT.more_diaries})")
    ap.add_argument("--epochs-emotion", type=int)
    ap.add_argument("--epochs-sentiment", type=int)
    ap.add_argument("--emotion-set", action="append", default=[], metavar="FIELD=VALUE",
                    help="an experiment: set a field of the emotion student's configuration (repeatable)")
    ap.add_argument("--sentiment-set", action="append", default=[], metavar="FIELD=VALUE",
                    help="the same for the sentiment student")
    args = ap.parse_args()
    for cfg, settings in ((EMOTION, args.emotion_set), (SENTIMENT, args.sentiment_set)):
        try:
            override(cfg, settings)
        except ValueError as e:
            ap.error(str(e))

    import tensorflow as tf
    # A shared machine: at most this many threads (5 unless PENWICK_TRAIN_THREADS says otherwise).
    threads = int(os.environ.get("PENWICK_TRAIN_THREADS", "5"))
    tf.config.threading.set_intra_op_parallelism_threads(threads)
    tf.config.threading.set_inter_op_parallelism_threads(min(2, threads))
    out = Path(args.out)
    # A stopped run goes on from the last finished epoch of each model (a quick run keeps nothing).
    common.STATE_DIR = None if args.quick else out / "state"
    cand = out / "candidates"
    cand.mkdir(parents=True, exist_ok=True)
    rt = tflite22.Runtime()
    log(f"TensorFlow {tf.__version__}, runtime for checks: TensorFlow Lite {rt.version}")
    report_teachers = {}
    if args.teacher_cache:
        EMOTION.transfer = str(Path(args.teacher_cache) / "emotion.jsonl")
        SENTIMENT.transfer = str(Path(args.teacher_cache) / "sentiment.jsonl")
    teacher_figures = Path(args.teacher_cache) if args.teacher_cache else Path(__file__).parent / "soft_labels"
    if (teacher_figures / "teachers.json").is_file():
        report_teachers = json.loads((teacher_figures / "teachers.json").read_text())
    if args.quick:
        if args.accept:
            ap.error("--quick never ships")
        for cfg in (EMOTION, SENTIMENT):
            cfg.limit, cfg.epochs, cfg.transfer, cfg.swa_start = args.quick, 1, "gold", 1
    if args.gold:
        EMOTION.transfer = SENTIMENT.transfer = "gold"
    import softlabels
    for name, cfg in (("emotion", EMOTION), ("sentiment", SENTIMENT)):
        if cfg.transfer == "committed" and not (softlabels.DIR / f"{name}.npz").is_file():
            log(f"{name}: no committed teacher labels (soft_labels/{name}.npz): the texts' own labels only")
            cfg.transfer = "gold"
    if args.emotion_init:
        EMOTION.init_weights = args.emotion_init
    if args.more_diaries is not None:
        EMOTION.more_diaries = SENTIMENT.more_diaries = args.more_diaries
    if args.epochs_emotion:
        EMOTION.epochs = args.epochs_emotion
    if args.epochs_sentiment:
        SENTIMENT.epochs = args.epochs_sentiment
    report: dict = {"tensorflow": tf.__version__, "runtime": rt.version, "seed": common.SEED,
                    "cpu": f"{os.cpu_count()} cores, {platform.processor() or platform.machine()}",
                    "teachers": report_teachers}
    t_start = time.time()

    # ---- emotion
    wait_for_labels(EMOTION.transfer)
    t0 = time.time()
    model, tokens, rowmap, seqs, history = emotion.train(EMOTION, log=log)
    emotion.save_weights(model[0], out / "emotion_weights.npz")
    infer = emotion.export_weights(model, EMOTION, tokens, rowmap, seqs)
    report["earlier_seconds"] = common.take_earlier_seconds()
    report["emotion_train_seconds"] = time.time() - t0 + report["earlier_seconds"]
    twins.write_vocab(cand / "emotion_classification.vocab.txt", tokens)
    emo_vocab = twins.load_vocab(cand / "emotion_classification.vocab.txt")

    def scale_emotion(f: float) -> None:
        for layer in infer.layers:
            if layer.name.endswith("scores"):
                w, b = layer.get_weights()
                layer.set_weights([w * f, b * f])
    emo_cal = calibrate("emotion", lambda texts: emotion.predict(infer, emotion.encode(texts, emo_vocab)),
                        scale_emotion, log)
    emo_bytes = convert.to_tflite(infer, [1, None], tf.int32)
    (cand / "emotion_classification.tflite").write_bytes(emo_bytes)
    report["emotion"] = {
        "config": {k: v for k, v in vars(EMOTION).items()},
        "tokens": len(tokens), "parameters": int(infer.count_params()), "bytes": len(emo_bytes),
        "operators": convert.operators(emo_bytes),
        "check": check_emotion_file(emo_bytes, infer, emo_vocab, rt),
        "history": [{k: {"accuracy": v["accuracy"], "macro_f1": v["macro_f1"]} for k, v in h.items()}
                    for h in history],
    }
    log(f"emotion file: {len(emo_bytes)} bytes, ops {report['emotion']['operators']}, "
        f"max diff {report['emotion']['check']['max_abs_diff']:.2e}")
    val = data.read_carer("val.txt")
    emo_sets = {"val": [(e.text, e.label) for e in val],
                "typed_val": [(data.typed(e.text), e.label) for e in val],
                "goemotions_dev_mapped": [(e.text.replace("\n", " "), e.label)
                                          for e in data.read_goemotions("dev.tsv")]}
    report["emotion"]["runtime_eval"] = eval_emotion_runtime(emo_bytes, emo_vocab, rt, emo_sets)
    emo_rt = tflite22.Model(rt, emo_bytes, threads=1)
    report["emotion"]["calibration"] = dict(emo_cal, sets=reliability_tables(
        "emotion", lambda t: classify_emotion(emo_rt, t, emo_vocab),
        {"CARER val": emo_sets["val"], **diary_sets("emotion")}))
    for k, v in report["emotion"]["runtime_eval"].items():
        log(f"emotion {k} on TF Lite {rt.version}: accuracy={v['accuracy']:.4f} macro_f1={v['macro_f1']:.4f} n={v['n']}")

    # ---- sentiment
    wait_for_labels(SENTIMENT.transfer)
    t0 = time.time()
    smodel, stokens, sval, shistory = sentiment.train(SENTIMENT, log=log)
    sinfer = sentiment.export_weights(smodel, SENTIMENT, len(stokens))
    earlier = common.take_earlier_seconds()
    report["earlier_seconds"] += earlier
    report["sentiment_train_seconds"] = time.time() - t0 + earlier
    twins.write_vocab(cand / "sentiment_classification.vocab.txt", stokens)
    sen_vocab = twins.load_vocab(cand / "sentiment_classification.vocab.txt")

    def scale_sentiment(f: float) -> None:
        w, b = sinfer.get_layer("probs").get_weights()
        sinfer.get_layer("probs").set_weights([w * f, b * f])
    # The file ends in a softmax: the log of its probabilities are its scores up to a constant.
    sen_cal = calibrate("sentiment", lambda texts: np.log(np.maximum(
        sinfer.predict(sentiment.encode(texts, sen_vocab), batch_size=256, verbose=0), 1e-30)), scale_sentiment, log)
    sen_bytes = convert.to_tflite(sinfer, [1, twins.SENTIMENT_SLOTS], tf.float32)
    (cand / "sentiment_classification.tflite").write_bytes(sen_bytes)
    check_texts = [t for t, _ in sval["sst_sentences"][:100]] + fixtures.HAND_MADE + [" ".join(["good"] * 300)]
    sen_sets = dict(sval)
    sen_sets["held_out"] = sval["sst_sentences"] + sval["emotion_val"]
    report["sentiment"] = {
        "config": {k: v for k, v in vars(SENTIMENT).items()},
        "words": len(stokens), "parameters": int(sinfer.count_params()), "bytes": len(sen_bytes),
        "operators": convert.operators(sen_bytes),
        "check": check_sentiment_file(sen_bytes, sinfer, sen_vocab, check_texts, rt),
        "history": [{k: {"accuracy": v["accuracy"]} for k, v in h.items()} for h in shistory],
        # On the runtime, all but the 6,000 phrases (256 LSTM steps a text on the stock kernels is slow);
        # the phrases' figure comes from the Keras model, which the checks above tie to the file.
        "runtime_eval": eval_sentiment_runtime(sen_bytes, sen_vocab, rt,
                                               {k: v for k, v in sen_sets.items() if k != "sst_phrases"}),
        "sizes": {k: len(v) for k, v in sen_sets.items()},
    }
    report["sentiment"]["runtime_eval"]["sst_phrases"] = shistory[-1]["sst_phrases"]
    sen_rt = tflite22.Model(rt, sen_bytes, threads=1)
    report["sentiment"]["calibration"] = dict(sen_cal, sets=reliability_tables(
        "sentiment", lambda t: classify_sentiment(sen_rt, t, sen_vocab),
        {"SST-2 held-out sentences": sval["sst_sentences"], **diary_sets("sentiment")}))
    report["mixed_threshold"] = calibration.choose_threshold(
        [v["thresholds"] for k, v in report["emotion"]["calibration"]["sets"].items() if k in data.DIARY_SETS])
    log(f"mixed-mood threshold: {report['mixed_threshold']}")
    for k, v in report["sentiment"]["runtime_eval"].items():
        log(f"sentiment {k} on TF Lite {rt.version}: accuracy={v['accuracy']:.4f} n={v['n']}")

    # ---- eval files, and the program's own path when it is built
    evals = out / "eval"
    evals.mkdir(exist_ok=True)
    write_eval_file(evals / "emotion_val.tsv", emo_sets["val"], twins.EMOTION_LABELS)
    write_eval_file(evals / "emotion_typed_val.tsv", emo_sets["typed_val"], twins.EMOTION_LABELS)
    write_eval_file(evals / "sentiment_held_out.tsv", sen_sets["held_out"], twins.SENTIMENT_LABELS)
    cli = find_cli(args.cli)
    report["cli"] = {}
    if cli:
        for kind, name in (("emotion", "emotion_val"), ("emotion", "emotion_typed_val"),
                           ("sentiment", "sentiment_held_out")):
            r = cli_eval(cli, kind, evals / f"{name}.tsv", cand)
            report["cli"][name] = r
            log(f"penwick-cli eval {kind} {name}: accuracy={r['accuracy']:.4f} macro_f1={r['macro_f1']:.4f} n={r['n']}")
        import evaluate
        report["sets"] = evaluate.evaluate(cli, cand, out / "eval-sets")
        log("each set on its own:\n" + evaluate.markdown(report["sets"], report_teachers))
    else:
        log("penwick-cli not built: the program's own path was not checked")

    report["speed"] = measure_speed(emo_bytes, emo_vocab, sen_bytes, sen_vocab, rt)
    report["total_seconds"] = time.time() - t_start
    log(f"speed: {json.dumps(report['speed'])}")

    # ---- verdict
    figs = report["cli"] if cli else {
        "emotion_val": report["emotion"]["runtime_eval"]["val"],
        "emotion_typed_val": report["emotion"]["runtime_eval"]["typed_val"],
        "sentiment_held_out": report["sentiment"]["runtime_eval"]["held_out"]}
    failures = []
    ev, et, sh = figs["emotion_val"], figs["emotion_typed_val"], figs["sentiment_held_out"]
    if ev["accuracy"] < TARGETS["emotion_accuracy"]:
        failures.append(f"emotion accuracy {ev['accuracy']:.4f} (target {TARGETS['emotion_accuracy']})")
    if ev["macro_f1"] < TARGETS["emotion_macro_f1"]:
        failures.append(f"emotion macro-F1 {ev['macro_f1']:.4f} (target {TARGETS['emotion_macro_f1']})")
    if ev["accuracy"] - et["accuracy"] > TARGETS["typed_drop"] or ev["macro_f1"] - et["macro_f1"] > TARGETS["typed_drop"]:
        failures.append("typed validation drops too far")
    if sh["accuracy"] < TARGETS["sentiment_accuracy"]:
        failures.append(f"sentiment accuracy {sh['accuracy']:.4f} (target {TARGETS['sentiment_accuracy']})")
    if len(emo_bytes) + len(sen_bytes) > TARGETS["max_bytes"]:
        failures.append(f"both files together are {len(emo_bytes) + len(sen_bytes)} bytes")
    if cli:
        failures += [f for f in evaluate.missed_targets(report["sets"]["figures"], report_teachers)
                     if "CARER val:" not in f and "SST-2" not in f and "macro-F1" not in f]
    for kind in ("emotion", "sentiment"):
        for name, r in report[kind]["calibration"]["sets"].items():
            if name in data.DIARY_SETS and r["ece"] > TARGETS["ece"]:
                failures.append(f"{kind}, {name}: calibration error {r['ece']:.4f} (target {TARGETS['ece']})")
    if cli:
        for k in ("emotion_val", "emotion_typed_val"):
            py = report["emotion"]["runtime_eval"]["val" if k == "emotion_val" else "typed_val"]
            if abs(py["accuracy"] - report["cli"][k]["accuracy"]) > 1e-3:
                failures.append(f"penwick-cli and the Python twins disagree on {k}")
    report["failures"] = failures
    (out / "report.json").write_text(json.dumps(report, indent=1, default=str))
    if failures:
        log("targets missed: " + "; ".join(failures))
    hard = [f for f in failures if "bytes" in f or "disagree" in f]
    if args.accept and (not failures or (args.force and not hard)):
        for f in ("emotion_classification.vocab.txt", "emotion_classification.tflite",
                  "sentiment_classification.vocab.txt", "sentiment_classification.tflite"):
            shutil.copyfile(cand / f, ASSETS / f)
        # The program checks the shipped files against their SHA-256 before loading them.
        subprocess.run([str(ROOT / "scripts" / "model-manifest")], check=True)
        fixtures.write_json(FIXTURES / "tokenizer_parity.json", fixtures.parity_fixture(emo_vocab, sen_vocab))
        fixtures.write_json(FIXTURES / "model_reference.json",
                            fixtures.model_reference(fixtures.keras_runs(infer, sinfer)[0], emo_vocab,
                                                     fixtures.keras_runs(infer, sinfer)[1], sen_vocab))
        report["bench"] = run_bench()
        (out / "report.json").write_text(json.dumps(report, indent=1, default=str))
        import model_card
        (ASSETS / "MODEL_CARD.md").write_text(model_card.render(report))
        log("accepted: assets/models and tests/fixtures written")
    log(f"done in {report['total_seconds'] / 60:.1f} min")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
