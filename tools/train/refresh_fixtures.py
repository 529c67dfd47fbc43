# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the fixtures the C++ tests compare with from the shipped files, run
on the program's TensorFlow Lite runtime: after a change to the tokenizers or
to classify (made in twins.py too), without training again.

    .venv-train/bin/python tools/train/refresh_fixtures.py
"""
from __future__ import annotations

import numpy as np

import fixtures
import pipeline
import tflite22
import twins


def main() -> None:
    models = pipeline.ASSETS
    rt = tflite22.Runtime()
    emo_vocab = twins.load_vocab(models / "emotion_classification.vocab.txt")
    sen_vocab = twins.load_vocab(models / "sentiment_classification.vocab.txt")
    emo = tflite22.Model(rt, (models / "emotion_classification.tflite").read_bytes(), threads=1)
    sen = tflite22.Model(rt, (models / "sentiment_classification.tflite").read_bytes(), threads=1)
    fixtures.write_json(pipeline.FIXTURES / "tokenizer_parity.json", fixtures.parity_fixture(emo_vocab, sen_vocab))
    fixtures.write_json(pipeline.FIXTURES / "model_reference.json", fixtures.model_reference(
        lambda ids: emo.run(np.array([ids], dtype=np.int32))[0], emo_vocab,
        lambda ids: sen.run(np.array([ids], dtype=np.float32))[0], sen_vocab))


if __name__ == "__main__":
    main()
