"""Writes assets/models/MODEL_CARD.md from the pipeline's report."""
from __future__ import annotations

import twins


def _pct(x: float) -> str:
    return f"{100 * x:.2f} %"


def _per_class(fig: dict, labels) -> str:
    rows = ["| label | precision | recall | F1 | support |", "|---|---|---|---|---|"]
    for c, (p, r, f, n) in sorted(fig["per_class"].items(), key=lambda kv: int(kv[0])):
        rows.append(f"| {labels[int(c)]} | {p:.3f} | {r:.3f} | {f:.3f} | {n} |")
    return "\n".join(rows)


def _ops(ops) -> str:
    return ", ".join(f"{n} v{v}" for n, v in ops)


def render(r: dict) -> str:
    e, s = r["emotion"], r["sentiment"]
    ec, sc = e["config"], s["config"]
    ev = e["runtime_eval"]
    sv = s["runtime_eval"]
    cli = r.get("cli") or {}
    speed = r["speed"]
    lines = [
        "# Penwick models",
        "",
        "Two small text classifiers that Penwick runs on the device with TensorFlow Lite "
        f"{r['runtime']}. Both are trained from scratch by `scripts/train-models` "
        f"(TensorFlow {r['tensorflow']}, fixed seed {r['seed']}, CPU only); nothing pretrained goes in.",
        "",
        "| file | what | size |",
        "|---|---|---|",
        f"| `emotion_classification.tflite` | emotion model, float32 | {e['bytes']:,} bytes |",
        f"| `emotion_classification.vocab.txt` | {e['tokens']:,} WordPiece tokens | |",
        f"| `sentiment_classification.tflite` | sentiment model, float32 | {s['bytes']:,} bytes |",
        f"| `sentiment_classification.vocab.txt` | {s['words']:,} words | |",
        "",
        "## Targets",
        "",
        "Emotion: accuracy ≥ 0.93 and macro-F1 ≥ 0.89 on CARER `val.txt`, typed copy at most 2 points "
        "lower. Sentiment: accuracy ≥ 0.85 on the held-out split. Each file ≤ 8 MB. Measured through "
        "`penwick-cli eval`, i.e. the program's own code on TensorFlow Lite " + r["runtime"] + ".",
        "",
        ("**Missed in this build:** " + "; ".join(r["failures"]) + "." if r.get("failures")
         else "All met in this build."),
        "",
        "## Data and terms",
        "",
        "- **CARER** emotion set (Saravia et al., EMNLP 2018): 16,000 training and 2,000 validation "
        "texts, six labels. Terms: free for educational and research purposes, cite the paper; no formal "
        "licence. Labels come from hashtags and are noisy: many emotion words carry two labels in "
        "about equal numbers (\"agitated\" anger/fear, \"overwhelmed\" fear/surprise, \"blessed\" "
        "joy/love), which caps any model's accuracy on this data.",
        "- **GLUE SST-2** training phrases (Socher et al. 2013; Wang et al. 2019): film-review "
        "phrases with binary sentiment; no known licence, cite the datasets.",
        "- **GoEmotions** (Demszky et al., ACL 2020, Apache-2.0): Reddit comments. Its development "
        "split, restricted to comments whose labels map clearly onto ours (sadness, grief → sadness; "
        "joy → joy; love → love; anger → anger; fear, nervousness → fear; surprise → surprise), is "
        "used only as an out-of-domain check of the emotion model.",
        "- Nothing else. No held-out test split (CARER test, SST-2 dev, GoEmotions test) was used "
        "for training or for choosing anything. Choices (architecture, epochs, weighting) were made on "
        "the validation figures below, so those are slightly optimistic.",
        "- Tried and left out: the GoEmotions training comments that map onto our labels, as extra "
        "emotion training data (at weight 0.3 or 0.1). Their labels follow other rules (Reddit \"I love "
        "this\" is love, CARER's love is affection) and CARER validation accuracy fell by about a point.",
        "",
        "Diary text is not like this data: people type capitals, contractions, punctuation stuck to "
        "words and emoji. Training therefore adds diary-like copies of the CARER texts (capitals, "
        "\"I\", contractions such as \"didn t\" → \"didn't\", commas, full stops, \"!!\", \"...\") and "
        "SST-2 phrases written back the way people type them (\"does n't\" → \"doesn't\", "
        "\"good , but\" → \"good, but\").",
        "",
        "## Emotion model",
        "",
        "Input: int32 `[1, m]`, 2 ≤ m ≤ 512, the WordPiece ids of one chunk (`[CLS]` pieces `[SEP]`) "
        "exactly as the program's tokenizer makes them. Output: float32 `[1, 6]`, raw scores "
        f"(logits) for {', '.join(twins.EMOTION_LABELS)}.",
        "",
        "- Vocabulary: uncased WordPiece learned with HuggingFace `tokenizers` from the training text "
        "as the tokenizer sees it (cut at single spaces, lower-cased, punctuation attached). Pieces are "
        "either runs of letters and digits or one single other character, so `today.` is `today ##.` "
        "and never a token of its own; every character of the training text and a set of common "
        "accented letters, typographic quotes and emoji exist both as a word start and as a "
        f"continuation. The {ec['continuation_words']:,} commonest words also exist as continuations "
        "(`\"happy` → `\" ##happy`) and share their word's embedding. `[PAD]` = 0, `[UNK]` = 1, "
        "`[CLS]` = 2, `[SEP]` = 3.",
        (f"- Architecture: the mean of the raw scores of {ec['members']} networks trained alike from "
         "different seeds, each: " if ec["members"] > 1 else "- Architecture: ")
        + f"embedding {e['tokens']:,} × {ec['dim']}, plus one input that marks `[CLS]` → "
        f"LSTM ({ec['lstm']} units) → max and mean over the sequence → dense {ec['hidden']} (ReLU) → "
        "dense 6 (raw scores). Embedding rows of tokens that no training text contains are zero, so "
        "they add nothing.",
        "- Every run starts from a fresh state. TensorFlow Lite keeps LSTM state in variable tensors "
        "and does not clear them when the input keeps its shape, so the LSTM's weights for the "
        "`[CLS]` mark are held at −1000 for the input and forget gates: the first step of each run "
        "empties the state whatever the run before left in it.",
        f"- Parameters: {e['parameters']:,}. Operators (all in TensorFlow Lite 2.2): {_ops(e['operators'])}.",
        f"- Training: {ec['epochs']} epochs, Adam with cosine decay from {ec['lr']}, batches of "
        f"{ec['batch']} texts of one length (no padding, the same computation as in the program), "
        f"label smoothing {ec['label_smoothing']}, the weights of epochs {ec['swa_start']}–{ec['epochs']} "
        f"averaged; CARER training texts plus {ec['augment_copies']} diary-like copies of each."
        + (f" The targets mix the labels with the mean probabilities of {ec['teachers']} larger teachers "
           f"(bidirectional LSTM {ec['teacher_lstm']} × 2 over a {ec['teacher_dim']}-wide embedding, "
           f"trained first on the same data), {ec['distill']:.0%} teachers."
           if ec["teachers"] else ""),
        f"- Checked on TensorFlow Lite {r['runtime']}: outputs equal the Keras model's within "
        f"{e['check']['max_abs_diff']:.1e} for m from {e['check']['lengths'][0]} to {e['check']['lengths'][1]}.",
        "",
        "### Validation (CARER `val.txt`, 2,000 texts)",
        "",
        "| set | accuracy | macro-F1 | through |",
        "|---|---|---|---|",
    ]
    for name, key in (("val", "emotion_val"), ("typed val", "emotion_typed_val")):
        if key in cli:
            lines.append(f"| {name} | {_pct(cli[key]['accuracy'])} | {cli[key]['macro_f1']:.4f} | `penwick-cli eval emotion` |")
    for name, key in (("val", "val"), ("typed val", "typed_val"),
                      ("GoEmotions dev, mapped (out of domain)", "goemotions_dev_mapped")):
        lines.append(f"| {name} | {_pct(ev[key]['accuracy'])} | {ev[key]['macro_f1']:.4f} | Python twins on TF Lite {r['runtime']} |")
    lines += [
        "",
        "\"Typed val\" is the same texts as a person would type them: first letter capitalised, "
        "\"i\" → \"I\", a final full stop.",
        "",
        _per_class(ev["val"], twins.EMOTION_LABELS),
        "",
        "For scale: a fine-tuned DistilBERT (about 250 MB) reaches about 0.93 accuracy and 0.88 "
        "macro-F1 on CARER's test split.",
        "",
        "## Sentiment model",
        "",
        "Input: float32 `[1, 256]`, word ids as reals (`<START>`, then each space-cut word lower-cased "
        "and stripped to `[a-z0-9']`, then `<PAD>`). Output: float32 `[1, 2]`, probabilities for "
        "NEGATIVE, POSITIVE.",
        "",
        f"- Vocabulary: the {s['words'] - 3:,} words seen at least {sc['min_count']} times in the training "
        "text, commonest first, after `<PAD>` = 0, `<START>` = 1, `<UNKNOWN>` = 2.",
        f"- Architecture: the ids are cast to integers, embedding {s['words']:,} × {sc['dim']}, "
        f"`<PAD>` masked out; convolution {sc['conv']} × width {sc['kernel']} (ReLU) → masked max and "
        f"mean → dense {sc['hidden']} (ReLU) → softmax over 2.",
        f"- Parameters: {s['parameters']:,}. Operators: {_ops(s['operators'])}.",
        "- Training data: SST-2 training phrases (as given and as typed) whose sentence is not held "
        "out, plus the CARER training texts relabelled (joy, love → POSITIVE; sadness, anger, fear → "
        "NEGATIVE; surprise left out) and diary-like copies of them.",
        f"- Held-out split: {int(100 * sc['val_share'])} % of SST-2's sentences with every phrase cut "
        "from them (SST-2 rows are phrases of about 7,000 sentences; a phrase shared with a training "
        "sentence stays in training), and CARER `val.txt` relabelled (typed copy, texts also in the "
        "training file left out).",
        f"- Checked on TensorFlow Lite {r['runtime']}: outputs equal the Keras model's within "
        f"{s['check']['max_abs_diff']:.1e}.",
        "",
        "### Validation",
        "",
        "| set | n | accuracy | through |",
        "|---|---|---|---|",
    ]
    if "sentiment_held_out" in cli:
        c = cli["sentiment_held_out"]
        lines.append(f"| held-out split (SST-2 sentences + CARER val) | {c['n']} | {_pct(c['accuracy'])} | `penwick-cli eval sentiment` |")
    for name, key in (("held-out split (SST-2 sentences + CARER val)", "held_out"),
                      ("SST-2 held-out sentences, typed", "sst_sentences"),
                      ("SST-2 held-out phrases", "sst_phrases"),
                      ("CARER val relabelled, typed", "emotion_val")):
        lines.append(f"| {name} | {sv[key]['n']} | {_pct(sv[key]['accuracy'])} | Python twins on TF Lite {r['runtime']} |")
    if r.get("sets"):
        import evaluate
        lines += [
            "",
            "## Each set on its own, and diary text",
            "",
            "Through `penwick-cli eval` (`tools/train/evaluate.py`), each set on its own. \"Diary dev\" is "
            "`tools/train/diary_dev.tsv`: diary entries of 1–6 sentences written by hand for choosing "
            "models, never derived from any test split.",
            "",
            evaluate.markdown(r["sets"]),
        ]
    lines += [
        "",
        "## Speed",
        "",
        f"Measured by the training pipeline on TensorFlow Lite {r['runtime']}, one thread, {r['cpu']} "
        "(shared machine; the program's own figures come from `bench/`):",
        "",
        "| note | emotion runs | both models, median |",
        "|---|---|---|",
    ]
    for name, v in speed.items():
        lines.append(f"| {name} | {v['emotion_runs']} | {v['median_ms_models_only']:.2f} ms |")
    if r.get("bench"):
        lines += ["", "The program's own `classify` of both models (`bench/classify_bench`, Google Benchmark, "
                  "median of 5 repetitions, default interpreter options, tokenization included), on the same machine:",
                  "", "| benchmark | median |", "|---|---|"]
        for name, ms in r["bench"].items():
            lines.append(f"| `{name}` | {ms:.2f} ms |")
    lines += [
        "",
        f"Training time: emotion {r['emotion_train_seconds'] / 60:.1f} min, sentiment "
        f"{r['sentiment_train_seconds'] / 60:.1f} min; whole pipeline {r['total_seconds'] / 60:.1f} min.",
        "",
        "## Reproducing",
        "",
        "`scripts/train-models --accept` (add `--force` to ship a build that misses an accuracy "
        "target; the card then says which). Seeds are fixed and the vocabularies come out the same "
        "on every run; multi-threaded float kernels may still move the last figures slightly "
        "between machines.",
        "",
        "## Known limits",
        "",
        "- English only. Words in other scripts are usually unknown to both models.",
        "- The emotion model learned from short single sentences built around \"i feel …\"; long "
        "entries are cut into lines by the program and each line with a word votes (blank lines do "
        "not). Texts without an emotion word still get one of the six labels (there is no neutral "
        "label), most often joy or sadness.",
        "- Label noise in CARER: words filed under two emotions (see above) are guessed by majority.",
        "- Sarcasm, negation across sentences and mixed feelings are beyond both models.",
        "- The sentiment model reads at most 255 words at a time; the program averages its "
        "probabilities over consecutive windows of a longer note. It has no neutral class.",
        "- Emoji are known to the emotion model only where the training text had them; unknown "
        "characters inside a word make the whole word `[UNK]`.",
        "- Scores are softmax probabilities of small models and are not calibrated.",
        "",
    ]
    return "\n".join(lines)
