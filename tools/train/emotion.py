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
    arch: str = "lstm"           # "bilstm": a second LSTM reads the chunk backwards from "[SEP]"
    glove: bool = False          # start whole-word rows' first 50 columns from GloVe
    glove_scale: float = 0.25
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
    more_diaries: int = 0        # made-up entries from the wider blocks, with their own labels
    diary_own: float = 1.0       # share of those entries' own label in their targets; the rest spread evenly
    teacher_temperature: float = 1.0  # below 1 sharpens the teacher's probabilities before they are learned
    limit: int = 0               # train on this many texts only (a quick check of the pipeline)
    init_weights: str = ""       # start from the weights of an earlier run with the same vocabulary (.npz)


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
    if cfg.more_diaries:
        import transfer
        out += [(t, emo, 1.0) for t, emo, _ in transfer.more_diaries(cfg.more_diaries)]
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
SEP_ID = 3  # "[SEP]": always the last
RESET = 1000.0


def _reset_row_constraint(units: int, row: int = -1):
    """Keeps the LSTM input weights of the "[CLS]" flag at -1000 for the input
    and forget gates, so the first step of every run shuts both (cell state
    0, hidden state 0) whatever state came before: the sequence then starts as
    from a fresh state. TensorFlow Lite keeps LSTM state in variable tensors,
    and allocating again for an input of unchanged shape does not reset them,
    so without this a chunk would start from the state that the previous
    chunk of the same length left behind."""
    import tensorflow as tf
    fixed = tf.constant([-RESET] * (2 * units) + [0.0] * (2 * units))

    def constrain(w):
        r = row % w.shape[0]
        return tf.concat([w[:r], fixed[None, :], w[r + 1:]], axis=0)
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
    elif cfg.arch == "bilstm":
        # Forward from "[CLS]", backward from "[SEP]": each direction's first
        # step shuts its gates (see _reset_row_constraint), so every run starts
        # from an empty state in both. Pooling ignores order, so the backward
        # outputs are not turned round again. Training batches are padded with
        # "[PAD]" at the end: there the marks shut the gates too, so padded
        # steps output exactly 0 and the pooling leaves them out, which makes a
        # padded batch compute what the program's unpadded runs compute.
        is_cls = L.Lambda(lambda v: tf.cast(tf.equal(v, CLS_ID), tf.float32)[:, :, None])(inp)
        is_sep = L.Lambda(lambda v: tf.cast(tf.equal(v, SEP_ID), tf.float32)[:, :, None])(inp)
        if training:
            pad = L.Lambda(lambda v: tf.cast(tf.equal(v, 0), tf.float32)[:, :, None])(inp)
            is_cls, is_sep = L.Add()([is_cls, pad]), L.Add()([is_sep, pad])
        x = L.Concatenate()([x, is_cls, is_sep])
        fwd = L.LSTM(cfg.lstm, return_sequences=True, name=prefix + "lstm",
                     kernel_constraint=_reset_row_constraint(cfg.lstm, cfg.dim))(x)
        back = L.Lambda(lambda v: tf.reverse(v, axis=[1]))(x)
        bwd = L.LSTM(cfg.lstm, return_sequences=True, name=prefix + "lstm_back",
                     kernel_constraint=_reset_row_constraint(cfg.lstm, cfg.dim + 1))(back)
        r = L.Concatenate()([fwd, bwd])
        if training:
            # The backward outputs run in reverse, so their padding comes first.
            def pooled(a, backward):
                p = tf.reverse(a[1], axis=[1]) if backward else a[1]
                return tf.concat([tf.reduce_max(a[0] - 4.0 * p, axis=1),
                                  tf.reduce_sum(a[0], axis=1) / tf.reduce_sum(1.0 - p, axis=1)], axis=1)
            pf = L.Lambda(lambda a: pooled(a, False))([fwd, pad])
            pb = L.Lambda(lambda a: pooled(a, True))([bwd, pad])
            n = cfg.lstm
            h = L.Lambda(lambda a: tf.concat([a[0][:, :n], a[1][:, :n], a[0][:, n:], a[1][:, n:]], axis=1))([pf, pb])
            return _head(h, cfg, training, prefix)
    else:
        is_cls = L.Lambda(lambda v: tf.cast(tf.equal(v, CLS_ID), tf.float32)[:, :, None])(inp)
        x = L.Concatenate()([x, is_cls])
        r = L.LSTM(cfg.lstm, return_sequences=True, name=prefix + "lstm",
                   kernel_constraint=_reset_row_constraint(cfg.lstm))(x)
    h = L.Concatenate()([L.GlobalMaxPooling1D()(r), L.GlobalAveragePooling1D()(r)])
    return _head(h, cfg, training, prefix)


def _head(h, cfg: EmotionConfig, training: bool, prefix: str):
    import tensorflow as tf
    L = tf.keras.layers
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


def _fit(cfg: EmotionConfig, n_rows, seqs, targets, weights, val_sets, log, tag, init_embedding=None):
    """Trains on (already row-mapped) sequences towards `targets` (rows of six
    probabilities); returns the model with the weights of the later epochs
    averaged."""
    import tensorflow as tf
    common.seed_everything(common.SEED + cfg.seed)
    rng = random.Random(common.SEED + cfg.seed)
    model = build_model(cfg, n_rows)
    if cfg.init_weights:
        with np.load(cfg.init_weights) as z:
            model.set_weights([z[f"w{i}"] for i in range(len(z.files))])
        log(f"{tag}: starting from {cfg.init_weights}")
    elif init_embedding is not None:
        model.get_layer("embedding").set_weights([init_embedding])
    for layer in model.layers:
        if isinstance(layer, tf.keras.layers.LSTM) and layer.cell.kernel_constraint is not None:
            layer.cell.kernel.assign(layer.cell.kernel_constraint(layer.cell.kernel))
    batches = common.padded_batches if cfg.arch == "bilstm" else common.length_batches
    steps = sum(1 for _ in batches(seqs, targets, weights, cfg.batch, random.Random(0)))
    common.compile_cosine_adam(model, cfg.lr, steps * cfg.epochs, cfg.label_smoothing, from_logits=True)
    history, average = [], common.WeightAverage()
    # The targets' values, not their sum, which is the row count whatever the teacher said.
    state = common.EpochState(tag, (tag, sorted(vars(cfg).items()), n_rows, len(seqs), common.digest(targets)))
    done, history = state.load(model, average, [rng])
    if done:
        log(f"{tag}: going on after epoch {done}")
    for epoch in range(done, cfg.epochs):
        ds = tf.data.Dataset.from_generator(
            lambda: batches(seqs, targets, weights, cfg.batch, rng),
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
        state.save(epoch + 1, model, average, [rng], history)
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
    # The whole transfer list, whatever labels it carries, so a run on the texts'
    # own labels and a run on the teacher's share one vocabulary.
    import transfer
    # Without the changed CARER copies: they hold no word CARER lacks, only typing slips.
    vocab_texts = texts + ([t for t, _ in transfer.emotion_texts(variants=False) if t] if cfg.transfer else [])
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
    for name in data.DIARY_SETS:
        diary = data.read_diary(name)
        val_sets[name.split()[0]] = ([rowmap[s].tolist() for s in encode([t for _, _, t in diary], vocab)],
                                     [e for e, _, _ in diary])
    init = None
    if cfg.glove:
        import glove
        init, found = glove.rows(tokens, cfg.dim, np.random.default_rng(common.SEED), cfg.glove_scale)
        log(f"emotion: {found} of {len(tokens)} tokens start from GloVe")
    if cfg.more_diaries and cfg.diary_own < 1.0:
        # Made-up entries come last. Learned as certain, they made the student
        # sure of itself on real entries that only imply a feeling.
        made_up = len(rows_train) - cfg.more_diaries
        onehot[made_up:] = cfg.diary_own * onehot[made_up:] + (1.0 - cfg.diary_own) / 6.0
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
    if cfg.limit:
        keep = sorted(random.Random(1).sample(range(len(seqs)), min(cfg.limit, len(seqs))))
        seqs, targets, weights = [seqs[i] for i in keep], targets[keep], weights[keep]
    models, history = [], []
    for k in range(cfg.members):
        m, h = _fit(replace(cfg, seed=cfg.seed + k), len(tokens), seqs, targets, weights, val_sets, log,
                    f"emotion {k + 1}/{cfg.members}", init)
        models.append(m)
        history += h
    return models, tokens, rowmap, seqs, history


def read_transfer(path) -> list[dict]:
    import json
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f]


def transfer_rows(source: str, kind: str = "emotion") -> list[dict]:
    """The transfer texts with their gold label (-1: none) and the teacher's
    probabilities: from a teacher.py .jsonl, from the committed soft labels
    ("committed", or a .npz path), or with no teacher at all ("gold": only
    the texts that have a label of their own, probs None)."""
    import softlabels
    import transfer
    if source.endswith(".jsonl"):
        return read_transfer(source)
    rows = transfer.emotion_texts() if kind == "emotion" else transfer.sentiment_texts()
    if source == "gold":
        return [{"text": t, "gold": g, "probs": None} for t, g in rows if g >= 0]
    path = softlabels.DIR / f"{kind}.npz" if source == "committed" else source
    probs = softlabels.load(path, [t for t, _ in rows])
    return [{"text": t, "gold": g, "probs": p} for (t, g), p in zip(rows, probs)]


def sharpened(p: np.ndarray, temperature: float) -> np.ndarray:
    """The teacher's probabilities at another temperature: mpnet is unsure
    even where a text names its feeling, and the student learned that."""
    if temperature == 1.0:
        return p
    q = np.power(np.maximum(p, 1e-12), 1.0 / temperature)
    return (q / q.sum(axis=-1, keepdims=True)).astype(np.float32)


def add_transfer(cfg: EmotionConfig, rows_train, onehot, weights, seqs, vocab, rowmap, log):
    """The teacher's probabilities: mixed into the targets of the labelled
    texts it saw, mixed with the label of the made-up diary entries, and the
    only targets of the texts it alone labelled (GoEmotions comments, diary
    copies)."""
    soft, extra, extra_targets = {}, [], []
    train_texts = {t for t, _, _ in rows_train}
    eye = np.eye(6, dtype=np.float32)
    for r in transfer_rows(cfg.transfer, "emotion"):
        p = None if r["probs"] is None else sharpened(np.asarray(r["probs"], dtype=np.float32),
                                                      cfg.teacher_temperature)
        if r["gold"] >= 0 and r["text"] in train_texts:
            if p is not None:
                soft[r["text"]] = p
        elif r["gold"] >= 0:
            extra.append(r["text"])
            extra_targets.append(eye[r["gold"]] if p is None else cfg.distill * p + (1 - cfg.distill) * eye[r["gold"]])
        elif p is not None:
            extra.append(r["text"])
            extra_targets.append(p)
    targets = onehot.copy()
    for i, (t, _, _) in enumerate(rows_train):
        if t in soft:
            targets[i] = cfg.distill * soft[t] + (1 - cfg.distill) * onehot[i]
    extra_seqs = [rowmap[s].tolist() for s in encode(extra, vocab)]
    log(f"emotion: {len(soft)} labelled texts with teacher targets, {len(extra)} transfer texts")
    return (seqs + extra_seqs, np.concatenate([targets, np.array(extra_targets, dtype=np.float32)]),
            np.concatenate([weights, np.full(len(extra), cfg.transfer_weight, dtype=np.float32)]))


def predict(model, seqs) -> np.ndarray:
    """Logits, one exact-length batch per length (no padding)."""
    import tensorflow as tf
    run = getattr(model, "_penwick_predict", None)
    if run is None:
        # Traced once for every length: run eagerly, an LSTM costs one call per op and step.
        run = tf.function(lambda x: model(x, training=False),
                          input_signature=[tf.TensorSpec([None, None], tf.int32)])
        model._penwick_predict = run
    out = np.zeros((len(seqs), 6), dtype=np.float32)
    by_len: dict[int, list[int]] = {}
    for i, s in enumerate(seqs):
        by_len.setdefault(len(s), []).append(i)
    for n, idx in by_len.items():
        out[idx] = run(np.array([seqs[i] for i in idx], dtype=np.int32)).numpy()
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


def save_weights(model, path) -> None:
    """The training model's weights, for a later run to start from (init_weights)."""
    np.savez(path, **{f"w{i}": w for i, w in enumerate(model.get_weights())})
