# SPDX-License-Identifier: GPL-3.0-or-later
"""Sentiment model: 256 word ids (as reals) -> NEGATIVE/POSITIVE probabilities."""
from __future__ import annotations

import random
from dataclasses import dataclass

import numpy as np

import common
import data
import negation
import twins
import vocab as vocab_mod

# joy, love -> POSITIVE; sadness, anger, fear -> NEGATIVE; surprise left out.
EMOTION_TO_SENTIMENT = {0: 0, 1: 1, 2: 1, 3: 0, 4: 0}


@dataclass
class SentimentConfig:
    min_count: int = 2
    max_words: int = 30000
    dim: int = 64
    conv: int = 128
    kernel: int = 3
    hidden: int = 64
    emb_dropout: float = 0.2
    dropout: float = 0.4
    val_share: float = 0.1
    emotion_copies: int = 1   # diary-like copies of each relabelled emotion text
    epochs: int = 3
    batch: int = 64
    lr: float = 2e-3
    label_smoothing: float = 0.05
    swa_start: int = 2
    trim: bool = False
    transfer: str = ""       # teacher labels (teacher.py's sentiment.jsonl), added as extra texts
    distill: float = 0.5     # share of the teacher's probabilities where a text has its own label
    glove: bool = False      # start the embedding's first 50 columns from GloVe
    glove_scale: float = 0.25
    negations: int = 0       # turned-around feelings with the reader's labels
    more_diaries: int = 0    # made-up entries from the wider blocks, with their own labels
    arch: str = "conv"       # "bilstm": LSTMs over the words both ways instead of the convolution
    limit: int = 0           # train on this many texts only (a quick check of the pipeline)
    lstm: int = 128


def split_sst(phrases: list[tuple[str, int]], share: float, rng: random.Random):
    """Holds out whole sentences: SST-2's rows are phrases cut from about
    7,000 sentences, so a held-out sentence takes every phrase of it along and
    no held-out text is part of a training row or the other way round."""
    uniq: dict[str, int] = {}
    for t, l in phrases:
        uniq.setdefault(t, l)
    order = sorted(uniq, key=lambda t: (-len(t.split(" ")), t))
    owner: dict[str, int] = {}    # token span -> sentence index, -1 if in several
    sentences: list[str] = []
    for t in order:
        if t in owner:
            continue
        k = len(sentences)
        sentences.append(t)
        words = t.split(" ")
        for i in range(len(words)):
            for j in range(i + 1, len(words) + 1):
                span = " ".join(words[i:j])
                prev = owner.get(span)
                owner[span] = k if prev is None or prev == k else -1
    held = set(rng.sample(range(len(sentences)), int(len(sentences) * share)))
    train, val, val_sentences = [], [], []
    for t, l in phrases:
        k = owner[t]
        (val if k in held else train).append((t, l))
    for k in sorted(held):
        val_sentences.append((sentences[k], uniq[sentences[k]]))
    # A phrase that occurs in several sentences stays in training; drop any
    # held-out row whose text also appears in training, so none is shared.
    seen = {t for t, _ in train}
    val = [(t, l) for t, l in val if t not in seen]
    val_sentences = [(t, l) for t, l in val_sentences if t not in seen]
    return train, val, val_sentences


def datasets(cfg: SentimentConfig, rng: random.Random):
    sst_train, sst_val, sst_val_sent = split_sst(data.read_sst2(), cfg.val_share, rng)
    carer_train = data.read_carer("train.txt")
    carer_val = data.read_carer("val.txt")
    train_texts = {e.text for e in carer_train}
    rows = [(t, l) for t, l in sst_train]
    rows += [(data.sst_typed(t, rng), l) for t, l in sst_train]
    relab = [(e.text, EMOTION_TO_SENTIMENT[e.label]) for e in carer_train if e.label in EMOTION_TO_SENTIMENT]
    rows += relab
    for _ in range(cfg.emotion_copies):
        rows += [(data.augment(t, rng), l) for t, l in relab]
    if cfg.negations:
        rows += [(t, sen) for t, _, sen in negation.sentences(cfg.negations, common.SEED + 9)]
    if cfg.more_diaries:
        import transfer
        rows += [(t, sen) for t, _, sen in transfer.more_diaries(cfg.more_diaries)]
    val = {
        "sst_sentences": [(data.sst_typed(t, random.Random(i)), l) for i, (t, l) in enumerate(sst_val_sent)],
        "sst_phrases": sst_val,
        "emotion_val": [(data.typed(e.text), EMOTION_TO_SENTIMENT[e.label]) for e in carer_val
                        if e.label in EMOTION_TO_SENTIMENT and e.text not in train_texts],
    }
    for name in data.DIARY_SETS:
        val[name.split()[0]] = [(t, s) for _, s, t in data.read_diary(name)]
    return rows, val


def build_model(cfg: SentimentConfig, n_words: int, training: bool = True, slots: int | None = twins.SENTIMENT_SLOTS):
    """Padding (id 0) is masked out: zeroed before the convolution and left
    out of both poolings, so a text scores the same however long the fill."""
    import tensorflow as tf
    L = tf.keras.layers
    inp = tf.keras.Input(shape=(slots,), dtype="float32", name="ids")
    ids = L.Lambda(lambda v: tf.cast(v, tf.int32), name="to_int")(inp)
    if cfg.trim:
        # Only the slots up to the last word. This makes later tensors dynamic,
        # and TF Lite 2.2 with default options then runs slower with every call.
        ids = L.Lambda(lambda v: v[:, :tf.reduce_max(tf.reduce_sum(tf.cast(tf.not_equal(v, 0), tf.int32), axis=1))],
                       name="trim")(ids)
    mask = L.Lambda(lambda v: tf.cast(tf.not_equal(v, 0), tf.float32)[:, :, None], name="mask")(ids)
    x = L.Embedding(n_words, cfg.dim, name="embedding")(ids)
    if training and cfg.emb_dropout:
        x = L.SpatialDropout1D(cfg.emb_dropout)(x)
    x = L.Multiply()([x, mask])
    if cfg.arch == "bilstm":
        # "<PAD>" and "<START>" (ids 0 and 1) shut both LSTMs' input and forget
        # gates, so their outputs are exactly 0 and each direction meets the
        # first word from an empty state, whatever the run before left. As
        # "<START>" always adds a 0 to the max, training on batches cut after
        # their longest text computes what the 256 slots compute.
        import emotion
        reset = L.Lambda(lambda v: tf.cast(tf.less(v, 2), tf.float32)[:, :, None], name="reset")(ids)
        x = L.Concatenate()([x, reset])
        fwd = L.LSTM(cfg.lstm, return_sequences=True, name="lstm",
                     kernel_constraint=emotion._reset_row_constraint(cfg.lstm, cfg.dim))(x)
        back = L.Lambda(lambda v: tf.reverse(v, axis=[1]), name="reverse")(x)
        bwd = L.LSTM(cfg.lstm, return_sequences=True, name="lstm_back",
                     kernel_constraint=emotion._reset_row_constraint(cfg.lstm, cfg.dim))(back)
        c = L.Concatenate()([fwd, bwd])
    elif cfg.conv:
        c = L.Conv1D(cfg.conv, cfg.kernel, padding="same", activation="relu", name="conv")(x)
        c = L.Multiply()([c, mask])
    else:
        c = x
    mx = L.Lambda(lambda v: tf.reduce_max(v, axis=1), name="max")(c)
    mean = L.Lambda(lambda a: tf.reduce_sum(a[0], axis=1) / tf.maximum(tf.reduce_sum(a[1], axis=1), 1.0),
                    name="mean")([c, mask])
    h = L.Concatenate()([mx, mean])
    if training:
        h = L.Dropout(cfg.dropout)(h)
    h = L.Dense(cfg.hidden, activation="relu", name="hidden")(h)
    if training:
        h = L.Dropout(cfg.dropout / 2)(h)
    out = L.Dense(2, activation="softmax", name="probs")(h)
    return tf.keras.Model(inp, out)


def encode(texts, vocab):
    return np.array([twins.sentiment_ids(t, vocab) for t in texts], dtype=np.float32)


def evaluate(model, x, y) -> dict:
    if model.input_shape[1] is None:
        # Slots after the longest text are padding, which adds nothing: leave them out.
        x = x[:, :max(1, int(np.count_nonzero(x, axis=1).max()))]
    p = model.predict(x, batch_size=512, verbose=0)
    # Ties go to POSITIVE, as in the program.
    return common.scores(y, (p[:, 0] <= p[:, 1]).astype(int), 2)


def train(cfg: SentimentConfig, log=print):
    import tensorflow as tf
    common.seed_everything()
    rng = random.Random(common.SEED)
    rows, val = datasets(cfg, rng)
    y = tf.keras.utils.to_categorical([l for _, l in rows], 2)
    if cfg.transfer:
        # Texts the pretrained teacher labelled: its probabilities, mixed with
        # the text's own label where it has one.
        import emotion
        extra = emotion.transfer_rows(cfg.transfer, "sentiment")
        own = np.array([r["gold"] for r in extra])
        onehot = np.eye(2, dtype=np.float32)[np.maximum(own, 0)]
        soft = onehot if cfg.transfer == "gold" else np.array([r["probs"] for r in extra], dtype=np.float32)
        mixed = np.where((own >= 0)[:, None], cfg.distill * soft + (1 - cfg.distill) * onehot, soft)
        rows = rows + [(r["text"], -1) for r in extra]
        y = np.concatenate([y, mixed]).astype(np.float32)
    if cfg.limit:
        keep = sorted(random.Random(1).sample(range(len(rows)), min(cfg.limit, len(rows))))
        rows, y = [rows[i] for i in keep], np.asarray(y)[keep]
    tokens = vocab_mod.learn_sentiment_vocab([t for t, _ in rows], cfg.min_count, cfg.max_words)
    vocab = {t: i for i, t in enumerate(tokens)}
    x = encode([t for t, _ in rows], vocab)
    vsets = {k: (encode([t for t, _ in v], vocab), np.array([l for _, l in v])) for k, v in val.items()}
    log(f"sentiment: {len(tokens)} words, {len(rows)} training texts, "
        + ", ".join(f"{k} {len(v)}" for k, v in val.items()))
    model = build_model(cfg, len(tokens), slots=None if cfg.arch == "bilstm" else twins.SENTIMENT_SLOTS)
    if cfg.glove:
        import glove
        table, found = glove.rows(tokens, cfg.dim, np.random.default_rng(common.SEED), cfg.glove_scale)
        model.get_layer("embedding").set_weights([table])
        log(f"sentiment: {found} of {len(tokens)} words start from GloVe")
    for layer in model.layers:
        if isinstance(layer, tf.keras.layers.LSTM):
            layer.cell.kernel.assign(layer.cell.kernel_constraint(layer.cell.kernel))
    steps = (len(x) + cfg.batch - 1) // cfg.batch
    common.compile_cosine_adam(model, cfg.lr, steps * cfg.epochs, cfg.label_smoothing)
    average, history = common.WeightAverage(), []
    if cfg.arch == "bilstm":
        # Batches of like length, cut after their longest text: 256 LSTM steps for every text would be slow.
        seqs = [row[:np.count_nonzero(row)].astype(np.int32).tolist() for row in x]
        brng = random.Random(common.SEED + 1)
        steps = sum(1 for _ in common.padded_batches(seqs, y, np.ones(len(y)), cfg.batch, random.Random(0)))
        common.compile_cosine_adam(model, cfg.lr, steps * cfg.epochs, cfg.label_smoothing)
    rngs = [brng] if cfg.arch == "bilstm" else []
    state = common.EpochState("sentiment", ("sentiment", sorted(vars(cfg).items()), len(tokens), len(x),
                                            common.digest(y)))
    done, history = state.load(model, average, rngs)
    if done:
        log(f"sentiment: going on after epoch {done}")
    for epoch in range(done, cfg.epochs):
        if cfg.arch == "bilstm":
            ds = tf.data.Dataset.from_generator(
                lambda: ((b.astype(np.float32), t.astype(np.float32))
                         for b, t, _ in common.padded_batches(seqs, y, np.ones(len(y)), cfg.batch, brng)),
                output_signature=(tf.TensorSpec((None, None), tf.float32), tf.TensorSpec((None, 2), tf.float32)))
            model.fit(ds, epochs=1, verbose=0)
        else:
            model.fit(x, y, batch_size=cfg.batch, epochs=1, shuffle=True, verbose=0)
        if epoch + 1 >= cfg.swa_start:
            average.add(model.get_weights())
        figs = {k: evaluate(model, *v) for k, v in vsets.items()}
        history.append(figs)
        log(f"sentiment epoch {epoch + 1}: " + "  ".join(
            f"{k} acc={f['accuracy']:.4f}" for k, f in figs.items()))
        state.save(epoch + 1, model, average, rngs, history)
    if average.count:
        model.set_weights(average.mean())
        figs = {k: evaluate(model, *v) for k, v in vsets.items()}
        history.append(figs)
        log("sentiment averaged: " + "  ".join(f"{k} acc={f['accuracy']:.4f}" for k, f in figs.items()))
    return model, tokens, val, history


def export_weights(model, cfg: SentimentConfig, n_words: int):
    infer = build_model(cfg, n_words, training=False)
    for layer in infer.layers:
        if layer.weights:
            layer.set_weights(model.get_layer(layer.name).get_weights())
    return infer
