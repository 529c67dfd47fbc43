"""Emotion model: WordPiece ids -> six raw scores."""
from __future__ import annotations

import collections
import random
from dataclasses import dataclass, field

import numpy as np

import common
import data
import twins
import vocab as vocab_mod


@dataclass
class EmotionConfig:
    vocab_size: int = 16000      # asked of the WordPiece trainer
    continuation_words: int = 5000  # "##word" twins of the commonest words
    dim: int = 64
    convs: tuple = ((1, 64), (3, 128), (5, 64))
    hidden: int = 64
    emb_dropout: float = 0.2
    dropout: float = 0.4
    augment_copies: int = 2
    goemotions_weight: float = 0.3
    epochs: int = 12
    batch: int = 32
    lr: float = 2e-3
    label_smoothing: float = 0.05
    lstm: int = 0                # units of a bidirectional LSTM before pooling (0: none)
    word_dropout: float = 0.0
    lstm_proj: int = 0           # project embeddings to this width before the LSTM
    lstm_bidi: bool = False
    lstm_pool: int = 0           # max-pool the sequence by this factor before the LSTM
    lstm_conv: int = 0           # filters of a k=3 convolution before that pooling
    seed: int = 0
    emb_pool: bool = False       # also pool the embeddings themselves (direct word access)
    deep: int = 0                # filters of a second, dilated convolution over conv3
    gated: bool = False          # convolutions gated by a sigmoid twin (GLU)
    attention: bool = False      # add attention pooling over the convolutions    # share of training pieces replaced by [UNK]
    swa_start: int = 2           # average the weights of the epochs from here on
    extra: dict = field(default_factory=dict)


def training_texts(cfg: EmotionConfig, rng: random.Random):
    """(text, label, weight) for training: CARER as given, diary-like copies
    of it, and the GoEmotions comments whose labels map onto ours."""
    carer = data.read_carer("train.txt")
    out = [(e.text, e.label, 1.0) for e in carer]
    for _ in range(cfg.augment_copies):
        out += [(data.augment(e.text, rng), e.label, 1.0) for e in carer]
    if cfg.goemotions_weight > 0:
        out += [(e.text, e.label, cfg.goemotions_weight) for e in data.read_goemotions("train.tsv")]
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
    """Keeps the LSTM input weights of the "[CLS]" flag at +/-1000, so the
    first step of every run saturates all gates (forget 0, input, cell and
    output 1) and the state it leaves does not depend on the state before.
    TensorFlow Lite keeps LSTM state in variable tensors, and allocating
    tensors again for an input of unchanged shape does not reset them: without
    this, a chunk would start from the state the previous chunk of the same
    length left behind."""
    import tensorflow as tf
    row = tf.constant([RESET] * units + [-RESET] * units + [RESET] * units + [RESET] * units)

    def constrain(w):
        return tf.concat([w[:-1], row[None, :]], axis=0)
    return constrain


def build_model(cfg: EmotionConfig, n_rows: int, training: bool = True):
    import tensorflow as tf
    L = tf.keras.layers
    inp = tf.keras.Input(shape=(None,), dtype="int32", name="ids")
    x = L.Embedding(n_rows, cfg.dim, name="embedding")(inp)
    if training and cfg.emb_dropout:
        x = L.SpatialDropout1D(cfg.emb_dropout)(x)
    feats = []
    if cfg.lstm:
        xi = L.Dense(cfg.lstm_proj, name="lstm_proj")(x) if cfg.lstm_proj else x
        if cfg.lstm_conv:
            xi = L.Conv1D(cfg.lstm_conv, 3, padding="same", activation="relu", name="lstm_conv")(xi)
        if cfg.lstm_pool:
            xi = L.MaxPooling1D(cfg.lstm_pool, padding="same")(xi)
        if cfg.lstm_bidi:
            r = L.Bidirectional(L.LSTM(cfg.lstm, return_sequences=True), name="bilstm")(xi)
        else:
            is_cls = L.Lambda(lambda v: tf.cast(tf.equal(v, CLS_ID), tf.float32)[:, :, None], name="is_cls")(inp)
            xi = L.Concatenate(name="with_reset")([xi, is_cls])
            r = L.LSTM(cfg.lstm, return_sequences=True, name="lstm",
                       kernel_constraint=_reset_row_constraint(cfg.lstm))(xi)
        feats += [L.GlobalMaxPooling1D()(r), L.GlobalAveragePooling1D()(r)]
    if cfg.emb_pool:
        feats += [L.GlobalMaxPooling1D()(x), L.GlobalAveragePooling1D()(x)]
    for k, f in cfg.convs:
        if cfg.gated:
            a = L.Conv1D(f, k, padding="same", name=f"conv{k}")(x)
            g = L.Conv1D(f, k, padding="same", activation="sigmoid", name=f"gate{k}")(x)
            c = L.Multiply()([a, g])
        else:
            c = L.Conv1D(f, k, padding="same", activation="relu", name=f"conv{k}")(x)
        feats += [L.GlobalMaxPooling1D()(c), L.GlobalAveragePooling1D()(c)]
        if cfg.deep and k == 3:
            d = L.Conv1D(cfg.deep, 3, padding="same", dilation_rate=2, activation="relu", name="deep")(c)
            feats += [L.GlobalMaxPooling1D()(d), L.GlobalAveragePooling1D()(d)]
        if cfg.attention:
            score = L.Dense(1, name=f"attn{k}")(c)
            w = L.Softmax(axis=1)(score)
            feats.append(L.Lambda(lambda t: tf.reduce_sum(t[0] * t[1], axis=1))([c, w]))
    h = L.Concatenate()(feats) if len(feats) > 1 else feats[0]
    if training:
        h = L.Dropout(cfg.dropout)(h)
    h = L.Dense(cfg.hidden, activation="relu", name="hidden")(h)
    if training:
        h = L.Dropout(cfg.dropout / 2)(h)
    out = L.Dense(6, name="scores")(h)
    return tf.keras.Model(inp, out)


def encode(texts, vocab: dict[str, int]):
    return [twins.emotion_ids(t.replace("\n", " "), vocab) for t in texts]


def train(cfg: EmotionConfig, log=print):
    import tensorflow as tf
    common.seed_everything(common.SEED + cfg.seed)
    rng = random.Random(common.SEED)
    rows_train = training_texts(cfg, rng)
    texts = [t for t, _, _ in rows_train]
    tokens, rowmap = make_vocab(cfg, texts)
    vocab = {t: i for i, t in enumerate(tokens)}
    seqs = [list(rowmap[s]) for s in encode(texts, vocab)]
    labels = np.array([l for _, l, _ in rows_train])
    weights = np.array([w for _, _, w in rows_train], dtype=np.float32)
    log(f"emotion: {len(tokens)} tokens, {len(seqs)} training texts")

    val = data.read_carer("val.txt")
    val_sets = {
        "val": (encode([e.text for e in val], vocab), [e.label for e in val]),
        "typed": (encode([data.typed(e.text) for e in val], vocab), [e.label for e in val]),
    }
    model = build_model(cfg, len(tokens))
    steps = sum(1 for _ in common.length_batches(seqs, labels, weights, cfg.batch, random.Random(0)))
    sched = tf.keras.optimizers.schedules.CosineDecay(cfg.lr, steps * cfg.epochs, alpha=0.05)
    model.compile(optimizer=tf.keras.optimizers.Adam(sched),
                  loss=tf.keras.losses.CategoricalCrossentropy(from_logits=True,
                                                               label_smoothing=cfg.label_smoothing))
    history = []
    np_rng = np.random.default_rng(common.SEED)
    unk_row = int(rowmap[vocab["[UNK]"]])
    swa, swa_n = None, 0
    for epoch in range(cfg.epochs):
        def gen():
            for x, y, w in common.length_batches(seqs, labels, weights, cfg.batch, rng):
                if cfg.word_dropout:
                    drop = np_rng.random(x.shape) < cfg.word_dropout
                    drop[:, 0] = drop[:, -1] = False
                    x = np.where(drop, unk_row, x)
                yield x, tf.keras.utils.to_categorical(y, 6), w
        ds = tf.data.Dataset.from_generator(gen, output_signature=(
            tf.TensorSpec((None, None), tf.int32), tf.TensorSpec((None, 6), tf.float32),
            tf.TensorSpec((None,), tf.float32)))
        model.fit(ds, epochs=1, verbose=0)
        figs = {k: evaluate(model, [list(rowmap[s]) for s in v[0]], v[1]) for k, v in val_sets.items()}
        if epoch + 1 >= cfg.swa_start:
            w = model.get_weights()
            swa = w if swa is None else [a + b for a, b in zip(swa, w)]
            swa_n += 1
            last = model.get_weights()
            model.set_weights([a / swa_n for a in swa])
            figs.update({"swa-" + k: evaluate(model, [list(rowmap[s]) for s in v[0]], v[1])
                         for k, v in val_sets.items()})
            model.set_weights(last)
        history.append(figs)
        log(f"emotion epoch {epoch + 1}: " + "  ".join(
            f"{k} acc={f['accuracy']:.4f} f1={f['macro_f1']:.4f}" for k, f in figs.items()))
    if swa is not None:
        model.set_weights([a / swa_n for a in swa])
    return model, tokens, rowmap, seqs, history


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


def export_weights(model, cfg: EmotionConfig, tokens, rowmap, seqs):
    """The inference model over the full vocabulary: tied rows copied out,
    rows no training text reached set to zero (so they add nothing)."""
    infer = build_model(cfg, len(tokens), training=False)
    seen = np.zeros(model.get_layer("embedding").input_dim, dtype=bool)
    for s in seqs:
        seen[s] = True
    for layer in infer.layers:
        if not layer.weights:
            continue
        src = model.get_layer(layer.name).get_weights()
        if layer.name == "embedding":
            table = src[0] * seen[:, None]
            src = [table[rowmap]]
        layer.set_weights(src)
    return infer
