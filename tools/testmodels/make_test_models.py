#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the stand-in models shipped in assets/models and the tiny models the
tests run from tests/fixtures.

Run by hand (never at build or test time); the generated files are committed:

    python3 -m venv .venv-testmodels
    .venv-testmodels/bin/pip install tensorflow-cpu numpy
    .venv-testmodels/bin/python tools/testmodels/make_test_models.py

The stand-ins only keep the program runnable end to end until the trained
models replace them: a keyword embedding averaged over the sequence. All models
are float32 and use GATHER, CAST, MEAN, REDUCE_MAX, FULLY_CONNECTED and SOFTMAX
at low versions, which the TensorFlow Lite 2.2 runtime loads.
"""
import os
import sys

import numpy as np
import tensorflow as tf

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ASSETS = os.path.join(ROOT, "assets", "models")
FIXTURES = os.path.join(ROOT, "tests", "fixtures")

EMOTIONS = ["sadness", "joy", "love", "anger", "fear", "surprise"]

EMOTION_WORDS = {
    "sadness": "sad sadness unhappy lonely miserable depressed cry cried crying tears grief heartbroken "
               "gloomy hopeless disappointed hurt sorrow lost alone empty",
    "joy": "happy joy glad great wonderful excited delighted fun cheerful smile smiled laugh laughed "
           "good amazing proud grateful pleased awesome enjoy enjoyed",
    "love": "love loved loving adore sweet caring tender affection darling romantic kiss hug beloved "
            "passionate fond",
    "anger": "angry anger mad furious annoyed irritated hate hated rage frustrated outraged bitter resent",
    "fear": "afraid scared fear terrified nervous anxious worried panic frightened uneasy dread scary",
    "surprise": "surprised surprise amazed shocked astonished unexpected wow sudden stunned startled curious",
}

COMMON_WORDS = (
    "i me my mine myself we our you your he him his she her it its they them their the a an and or but "
    "not no so very too to of in on at for with from by about after before into over under again then "
    "than this that these those there here what when where why how who all some any each every more most "
    "is am are was were be been being have has had do does did will would can could should may might must "
    "just really still even also only today yesterday tomorrow day days night morning evening week weekend "
    "time year home work school job friend friends family mom dad mother father sister brother kids "
    "went go going got get feel felt feeling think thought know knew want wanted like liked need made make "
    "said say see saw look looked come came take took give gave tell told let try tried back out up down "
    "off long little big new old first last next one two three much many well way thing things people "
    "life lot bit something nothing everything anything someone nobody"
)
SUFFIXES = "s es ed ing ly er est ness ful less ment able 's n't 're 've 'll 'm 'd"
PUNCT = list(".,!?;:'\"()-/&")


def emotion_vocab():
    tokens = ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"]
    seen = set(tokens)

    def add(t):
        if t not in seen:
            seen.add(t)
            tokens.append(t)

    for p in PUNCT:
        add(p)
    for c in "abcdefghijklmnopqrstuvwxyz0123456789":
        add(c)
    for w in COMMON_WORDS.split():
        add(w)
    for words in EMOTION_WORDS.values():
        for w in words.split():
            add(w)
    for s in SUFFIXES.split():
        add("##" + s)
    for c in "abcdefghijklmnopqrstuvwxyz0123456789":
        add("##" + c)
    for p in PUNCT:
        add("##" + p)
    return tokens


SENTIMENT_POSITIVE = (
    "good great happy love loved wonderful excellent nice joy glad amazing best fun beautiful enjoy "
    "enjoyed proud grateful calm peaceful awesome excited pleased relaxed thankful lovely fantastic"
)
SENTIMENT_NEGATIVE = (
    "bad sad terrible awful hate hated angry worst horrible poor tired sick lonely afraid scared worried "
    "upset hurt cry cried pain annoyed miserable boring disappointed stressed anxious furious"
)


def sentiment_vocab():
    tokens = ["<PAD>", "<START>", "<UNKNOWN>", "<UNUSED>"]
    seen = set(tokens)
    for w in (COMMON_WORDS + " " + SENTIMENT_POSITIVE + " " + SENTIMENT_NEGATIVE).split():
        if w not in seen:
            seen.add(w)
            tokens.append(w)
    for w in "i'm don't can't didn't won't it's that's isn't wasn't".split():
        if w not in seen:
            seen.add(w)
            tokens.append(w)
    return tokens


def write_vocab(path, tokens):
    # One "token id" per line; no line break after the last line.
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(f"{t} {i}" for i, t in enumerate(tokens)))


def convert(fn, path):
    converter = tf.lite.TFLiteConverter.from_concrete_functions([fn.get_concrete_function()])
    data = converter.convert()
    with open(path, "wb") as f:
        f.write(data)
    print(f"wrote {os.path.relpath(path, ROOT)} ({len(data)} bytes)")


def id_model(table, reduce, out_table=None, bias=None, softmax=False, float_input=False, length=None):
    """ids [1, m] -> GATHER(table) -> reduce over the sequence -> optional dense layer."""
    table = tf.constant(np.asarray(table, dtype=np.float32))
    dtype = tf.float32 if float_input else tf.int32

    @tf.function(input_signature=[tf.TensorSpec([1, length], dtype)])
    def model(ids):
        if float_input:
            ids = tf.cast(ids, tf.int32)
        x = tf.gather(table, ids)  # [1, m, width]
        x = tf.reduce_max(x, axis=1) if reduce == "max" else tf.reduce_mean(x, axis=1)
        if out_table is not None:
            x = tf.matmul(x, tf.constant(np.asarray(out_table, dtype=np.float32)))
            if bias is not None:
                x = x + tf.constant(np.asarray(bias, dtype=np.float32))
        if softmax:
            x = tf.nn.softmax(x)
        return x

    return model


def stand_ins():
    os.makedirs(ASSETS, exist_ok=True)

    tokens = emotion_vocab()
    table = np.zeros((len(tokens), 6), dtype=np.float32)
    for label, words in EMOTION_WORDS.items():
        for w in words.split():
            table[tokens.index(w), EMOTIONS.index(label)] = 1.0
    # Mean over the ids, then a dense layer; a slight lean to joy for texts without keywords.
    dense = np.eye(6, dtype=np.float32) * 40.0
    bias = np.array([0.0, 0.05, 0.0, 0.0, 0.0, 0.0], dtype=np.float32)
    convert(id_model(table, "mean", dense, bias), os.path.join(ASSETS, "emotion_classification.tflite"))
    write_vocab(os.path.join(ASSETS, "emotion_classification.vocab.txt"), tokens)

    tokens = sentiment_vocab()
    table = np.zeros((len(tokens), 1), dtype=np.float32)
    for w in SENTIMENT_POSITIVE.split():
        table[tokens.index(w), 0] = 1.0
    for w in SENTIMENT_NEGATIVE.split():
        table[tokens.index(w), 0] = -1.0
    dense = np.array([[-60.0, 60.0]], dtype=np.float32)
    convert(id_model(table, "mean", dense, [0.0, 0.1], softmax=True, float_input=True, length=256),
            os.path.join(ASSETS, "sentiment_classification.tflite"))
    write_vocab(os.path.join(ASSETS, "sentiment_classification.vocab.txt"), tokens)


# Fixture tables: row i is what token id i contributes; REDUCE_MAX over the ids
# makes each output the largest contribution, so the test chooses the scores.
EMOTION_FIXTURE = [
    [0, 0, 0, 0, 0, 0],    # 0 [PAD]
    [0, 0, 0, 0, 0, 0],    # 1 [UNK]
    [0, 0, 0, 0, 0, 0],    # 2 [CLS]
    [0, 0, 0, 0, 0, 0],    # 3 [SEP]
    [2, 0, 0, 0, 0, 0],    # 4 sad
    [0, 2, 0, 0, 0, 0],    # 5 joy
    [0, 0, 2, 0, 0, 0],    # 6 love
    [0, 0, 0, 2, 0, 0],    # 7 anger
    [0, 0, 0, 0, 2, 0],    # 8 fear
    [0, 0, 0, 0, 0, 2],    # 9 surprise
    [0, 4, 0, 0, 0, 0],    # 10 elated: a stronger joy
    [4, 0, 0, 0, 0, 0],    # 11 grief: a stronger sadness
    [0, 1, 1, 0, 0, 0],    # 12 tie: joy and love equal
    [200, 0, 0, 0, 0, 0],  # 13 overflow: e^200 is infinite in single precision
    [0, 0, 0, 0, 0, 0],    # 14
    [0, 0, 0, 0, 0, 0],    # 15
]
SENTIMENT_FIXTURE = [
    [0.0, 0.0],    # 0 <PAD>
    [0.0, 0.0],    # 1 <START>
    [0.0, 0.0],    # 2 <UNKNOWN>
    [0.875, 0.125],  # 3 bad
    [0.25, 0.75],  # 4 good
    [0.5, 0.5],    # 5 meh
    [0.0, 0.0],    # 6
    [0.0, 0.0],    # 7
]


def fixtures():
    os.makedirs(FIXTURES, exist_ok=True)
    convert(id_model(EMOTION_FIXTURE, "max"), os.path.join(FIXTURES, "emotion_max.tflite"))
    convert(id_model([row[:5] for row in EMOTION_FIXTURE], "max"), os.path.join(FIXTURES, "emotion_five_outputs.tflite"))
    convert(id_model(SENTIMENT_FIXTURE, "max", float_input=True, length=256),
            os.path.join(FIXTURES, "sentiment_max.tflite"))
    with open(os.path.join(FIXTURES, "not_a_model.tflite"), "wb") as f:
        f.write(b"this is not a flatbuffer\n")

    # The same tiny models laid out as a model folder, for penwick-cli --models.
    folder = os.path.join(FIXTURES, "models")
    os.makedirs(folder, exist_ok=True)
    for key in ("emotion", "sentiment"):
        with open(os.path.join(FIXTURES, f"{key}_max.tflite"), "rb") as src, \
                open(os.path.join(folder, f"{key}_classification.tflite"), "wb") as dst:
            dst.write(src.read())
    write_vocab(os.path.join(folder, "emotion_classification.vocab.txt"),
                ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "sad", "joy", "love", "anger", "fear", "surprise",
                 "elated", "grief", "tie", "overflow"])
    write_vocab(os.path.join(folder, "sentiment_classification.vocab.txt"),
                ["<PAD>", "<START>", "<UNKNOWN>", "bad", "good", "meh"])


if __name__ == "__main__":
    what = sys.argv[1:] or ["stand-ins", "fixtures"]
    if "stand-ins" in what:
        stand_ins()
    if "fixtures" in what:
        fixtures()
