# SPDX-License-Identifier: GPL-3.0-or-later
"""Emotion model: WordPiece ids -> six raw scores."""
from __future__ import annotations

import collections
import random
from dataclasses import dataclass, replace

import numpy as np

import common
import data
import negation
import twins
import vocab as vocab_mod


@dataclass
class EmotionConfig:
    vocab_size: int = 16000      # asked of the WordPiece trainer
    continuation_words: int = 5000  # "##word" twins of the commonest words
    dim: int = 32
    lstm: int = 48
    bidirectional: bool = False  # only for teachers: the shipped model must start each run afresh
    hidden: int = 64
    emb_dropout: float = 0.2
    dropout: float = 0.4
    augment_copies: int = 2
    goemotions_weight: float = 0.0
    epochs: int = 5
    batch: int = 32
    lr: float = 2e-3
    label_smoothing: float = 0.05
    swa_start: int = 2           # average the weights of the epochs from here on
    seed: int = 0
    teachers: int = 0            # larger models whose mean probabilities are learned too
    teacher_dim: int = 64
    teacher_lstm: int = 64
    teacher_epochs: int = 4
    distill: float = 0.5         # share of the teachers' probabilities in the targets
    members: int = 1             # students trained with different seeds; the file averages them
    transfer: str = ""           # teacher labels (teacher.py's emotion.jsonl); replaces `teachers`
    transfer_weight: float = 1.0  # weight of the texts only the teacher labelled
    negations: int = 0           # turned-around feelings with the reader's labels


def training_texts(cfg: EmotionConfig, rng: random.Random):
    """(text, label, weight) for training: CARER as given, diary-like copies
    of it, the GoEmotions comments whose labels map onto ours, and sentences
    that turn a feeling around ("I'm not happy at all")."""
    carer = data.read_carer("train.txt")
    out = [(e.text, e.label, 1.0) for e in carer]
    for _ in range(cfg.augment_copies):
        out += [(data.augment(e.text, rng), e.label, 1.0) for e in carer]
    if cfg.goemotions_weight > 0:
        out += [(e.text, e.label, cfg.goemotions_weight) for e in data.read_goemotions("train.tsv")]
    if cfg.negations:
        out += [(t, emo, 1.0) for t, emo, _ in negation.sentences(cfg.negations, common.SEED + 8)]
    return out


def make_vocab(cfg: EmotionConfig, texts: list[str]):
    """Vocabulary tokens, and for each id the embedding row it trains: the
    added "##word" pieces (a word after a quote or bracket) share their
    word's row, so they mean the same as the word itself."""
    tokens = vocab_mod.learn_emotion_vocab(texts, cfg.vocab_size)
    have = set(tokens)
    counts = collections.Counter(vocab_mod.emotion_words(texts))
    words = [t for t in tokens if t.isalpha() and len(t) > 1 and "##" + t not in have]
    words.sort(key=lambda w: (-counts[w], w))
    index = {t: i for i, t in enumerate(tokens)}
    rows = list(range(len(tokens)))
    for w in words[:cfg.continuation_words]:
        tokens.append("##" + w)
        rows.append(index[w])
    return tokens, np.array(rows, dtype=np.int32)


CLS_ID = 2  # "[CLS]": always the first id of a chunk
RESET = 1000.0


def _reset_row_constraint(units: int):
    """Keeps the LSTM input weights of the "[CLS]" flag at -1000 for the input
    and forget gates, so the first step of every run shuts both (cell state
    0, hidden state 0) whatever state came before: the sequence then starts as
    from a fresh state. TensorFlow Lite keeps LSTM state in variable tensors,
    and allocating again for an input of unchanged shape does not reset them,
    so without this a chunk would start from the state that the previous
    chunk of the same length left behind."""
    import tensorflow as tf
    row = tf.constant([-RESET] * (2 * units) + [0.0] * (2 * units))

    def constrain(w):
        return tf.concat([w[:-1], row[None, :]], axis=0)
    return constrain


def _member(inp, cfg: EmotionConfig, n_rows: int, training: bool, prefix: str = ""):
    """Embedding -> LSTM -> max and mean -> dense -> six logits."""
    import tensorflow as tf
    L = tf.keras.layers
    x = L.Embedding(n_rows, cfg.dim, name=prefix + "embedding")(inp)
    if training and cfg.emb_dropout:
        x = L.SpatialDropout1D(cfg.emb_dropout)(x)
    if cfg.bidirectional:
        r = L.Bidirectional(L.LSTM(cfg.lstm, return_sequences=True), name=prefix + "bilstm")(x)
    else:
        is_cls = L.Lambda(lambda v: tf.cast(tf.equal(v, CLS_ID), tf.float32)[:, :, None])(inp)
        x = L.Concatenate()([x, is_cls])
        r = L.LSTM(cfg.lstm, return_sequences=True, name=prefix + "lstm",
                   kernel_constraint=_reset_row_constraint(cfg.lstm))(x)
    h = L.Concatenate()([L.GlobalMaxPooling1D()(r), L.GlobalAveragePooling1D()(r)])
    if training:
        h = L.Dropout(cfg.dropout)(h)
    h = L.Dense(cfg.hidden, activation="relu", name=prefix + "hidden")(h)
    if training:
        h = L.Dropout(cfg.dropout / 2)(h)
    return L.Dense(6, name=prefix + "scores")(h)


def build_model(cfg: EmotionConfig, n_rows: int, training: bool = True):
    import tensorflow as tf
    inp = tf.keras.Input(shape=(None,), dtype="int32", name="ids")
    return tf.keras.Model(inp, _member(inp, cfg, n_rows, training))


def build_ensemble(cfg: EmotionConfig, n_rows: int, members: int):
    """Inference model: the mean of the members' logits."""
    import tensorflow as tf
    inp = tf.keras.Input(shape=(None,), dtype="int32", name="ids")
    outs = [_member(inp, cfg, n_rows, False, f"m{k}_") for k in range(members)]
    out = tf.keras.layers.Average()(outs) if members > 1 else outs[0]
    return tf.keras.Model(inp, out)


def encode(texts, vocab: dict[str, int]):
    return [twins.emotion_ids(t.replace("\n", " "), vocab) for t in texts]


def _fit(cfg: EmotionConfig, n_rows, seqs, targets, weights, val_sets, log, tag):
    """Trains on (already row-mapped) sequences towards `targets` (rows of six
    probabilities); returns the model with the weights of the later epochs
    averaged."""
    import tensorflow as tf
    common.seed_everything(common.SEED + cfg.seed)
    rng = random.Random(common.SEED + cfg.seed)
    model = build_model(cfg, n_rows)
    steps = sum(1 for _ in common.length_batches(seqs, targets, weights, cfg.batch, random.Random(0)))
    common.compile_cosine_adam(model, cfg.lr, steps * cfg.epochs, cfg.label_smoothing, from_logits=True)
    history, average = [], common.WeightAverage()
    for epoch in range(cfg.epochs):
        ds = tf.data.Dataset.from_generator(
            lambda: common.length_batches(seqs, targets, weights, cfg.batch, rng),
            output_signature=(tf.TensorSpec((None, None), tf.int32), tf.TensorSpec((None, 6), tf.float32),
                              tf.TensorSpec((None,), tf.float32)))
        model.fit(ds, epochs=1, verbose=0)
        figs = {k: evaluate(model, *v) for k, v in val_sets.items()}
        if epoch + 1 >= cfg.swa_start:
            w = model.get_weights()
            average.add(w)
            model.set_weights(average.mean())
            figs.update({"avg-" + k: evaluate(model, *v) for k, v in val_sets.items()})
            model.set_weights(w)
        history.append(figs)
        log(f"{tag} epoch {epoch + 1}: " + "  ".join(
            f"{k} acc={f['accuracy']:.4f} f1={f['macro_f1']:.4f}" for k, f in figs.items()))
    if average.count:
        model.set_weights(average.mean())
    return model, history


def softmax(z: np.ndarray) -> np.ndarray:
    e = np.exp(z - z.max(axis=1, keepdims=True))
    return e / e.sum(axis=1, keepdims=True)


def train(cfg: EmotionConfig, log=print):
    rng = random.Random(common.SEED)
    rows_train = training_texts(cfg, rng)
    texts = [t for t, _, _ in rows_train]
    vocab_texts = texts + ([r["text"] for r in read_transfer(cfg.transfer) if r["gold"] < 0] if cfg.transfer else [])
    tokens, rowmap = make_vocab(cfg, vocab_texts)
    vocab = {t: i for i, t in enumerate(tokens)}
    seqs = [rowmap[s].tolist() for s in encode(texts, vocab)]
    onehot = np.eye(6, dtype=np.float32)[[l for _, l, _ in rows_train]]
    weights = np.array([w for _, _, w in rows_train], dtype=np.float32)
    log(f"emotion: {len(tokens)} tokens, {len(seqs)} training texts")
    val = data.read_carer("val.txt")
    val_sets = {
        "val": ([rowmap[s].tolist() for s in encode([e.text for e in val], vocab)], [e.label for e in val]),
        "typed": ([rowmap[s].tolist() for s in encode([data.typed(e.text) for e in val], vocab)],
                  [e.label for e in val]),
    }
    targets = onehot
    if cfg.transfer:
        seqs, targets, weights = add_transfer(cfg, rows_train, onehot, weights, seqs, vocab, rowmap, log)
    elif cfg.teachers:
        soft = np.zeros_like(onehot)
        for k in range(cfg.teachers):
            tcfg = replace(cfg, dim=cfg.teacher_dim, lstm=cfg.teacher_lstm, bidirectional=True,
                           epochs=cfg.teacher_epochs, seed=cfg.seed + 100 + k, teachers=0)
            teacher, _ = _fit(tcfg, len(tokens), seqs, onehot, weights, val_sets, log, f"teacher {k + 1}")
            soft += softmax(predict(teacher, seqs))
        soft /= cfg.teachers
        targets = (cfg.distill * soft + (1 - cfg.distill) * onehot).astype(np.float32)
    models, history = [], []
    for k in range(cfg.members):
        m, h = _fit(replace(cfg, seed=cfg.seed + k), len(tokens), seqs, targets, weights, val_sets, log,
                    f"emotion {k + 1}/{cfg.members}")
        models.append(m)
        history += h
    return models, tokens, rowmap, seqs, history


def read_transfer(path) -> list[dict]:
    import json
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f]


def add_transfer(cfg: EmotionConfig, rows_train, onehot, weights, seqs, vocab, rowmap, log):
    """The pretrained teacher's probabilities: mixed into the targets of the
    labelled texts it saw, and the only targets of the texts it alone
    labelled (diary-like entries, GoEmotions comments)."""
    soft, extra = {}, []
    for r in read_transfer(cfg.transfer):
        if r["gold"] >= 0:
            soft[r["text"]] = r["probs"]
        else:
            extra.append(r)
    targets = onehot.copy()
    for i, (t, _, _) in enumerate(rows_train):
        if t in soft:
            targets[i] = cfg.distill * np.asarray(soft[t], dtype=np.float32) + (1 - cfg.distill) * onehot[i]
    extra_seqs = [rowmap[s].tolist() for s in encode([r["text"] for r in extra], vocab)]
    log(f"emotion: {len(soft)} labelled texts with teacher targets, {len(extra)} transfer texts")
    return (seqs + extra_seqs,
            np.concatenate([targets, np.array([r["probs"] for r in extra], dtype=np.float32)]),
            np.concatenate([weights, np.full(len(extra), cfg.transfer_weight, dtype=np.float32)]))


def predict(model, seqs) -> np.ndarray:
    """Logits, one exact-length batch per length (no padding)."""
    out = np.zeros((len(seqs), 6), dtype=np.float32)
    by_len: dict[int, list[int]] = {}
    for i, s in enumerate(seqs):
        by_len.setdefault(len(s), []).append(i)
    for n, idx in by_len.items():
        out[idx] = model(np.array([seqs[i] for i in idx], dtype=np.int32), training=False).numpy()
    return out


def evaluate(model, seqs, labels) -> dict:
    return common.scores(labels, predict(model, seqs).argmax(1), 6)


def export_weights(models, cfg: EmotionConfig, tokens, rowmap, seqs):
    """The inference model over the full vocabulary: tied rows copied out,
    rows no training text reached set to zero (so they add nothing)."""
    infer = build_ensemble(cfg, len(tokens), len(models))
    seen = np.zeros(models[0].get_layer("embedding").input_dim, dtype=bool)
    for s in seqs:
        seen[s] = True
    for k, model in enumerate(models):
        for layer in model.layers:
            if not layer.weights:
                continue
            w = layer.get_weights()
            if layer.name == "embedding":
                w = [(w[0] * seen[:, None])[rowmap]]
            infer.get_layer(f"m{k}_{layer.name}").set_weights(w)
    return infer
