# SPDX-License-Identifier: GPL-3.0-or-later
"""Texts whose tokenization (and model outputs) the C++ tests compare with
these Python twins, so the two sides cannot drift apart."""
from __future__ import annotations

import json
import random

import data
import twins

HAND_MADE = [
    "", " ", "  ", "a  b", " leading space", "trailing space ", "tab\tinside word", "line\nbreak joins",
    "windows\r\nline end", "lone\rreturn", "\n", "\n\n\n", "x\n\ny\n",
    "I feel happy today.", "i didnt feel humiliated", "I didn't feel humiliated!!", "happy!!", "today.",
    "\"quoted\" (bracketed) [squared] {curly} <angled>", "*hug* ~wave~ _under_", "#blessed @friend",
    "Don’t stop – it’s “fine”… really", "I'M SO HAPPY!!!", "WHY THE FUCK IS THIS HAPPENING",
    "Café naïve résumé ÉCOLE Ångström", "Cafe\u0301 decomposed", "STRASSE Straße", "İstanbul ıi",
    "\u212a kelvin sign", "ΟΔΥΣΣΕΥΣ Σίσυφος", "Привет мир", "日本語のテキスト", "مرحبا بالعالم",
    "😀😢 ❤️ 👍🏽 👨‍👩‍👧 🤷‍♀️", "so happy😊", "sad😢😢😢", "I love you ❤", "🙂", "☹️ meh",
    "non\u00a0breaking", "zero\u200bwidth", "soft\u00adhyphen", "control\u0007bell",
    "a" * 300, "supercalifragilisticexpialidocious", "pneumonoultramicroscopicsilicovolcanoconiosis",
    "hahahahahahahahahahahahahahahaha", "noooooooooooooooo", "yessss!!!!!!!!",
    "!!!", "...", "?!", "—", "-", "'", "''", "'quoted'", "rock'n'roll", "o'clock", "y'all",
    "[CLS] [SEP] [UNK] [PAD] [unk]", "<START> <PAD> <UNKNOWN>", "##", "#", "##ing", "###",
    "123 4.5 1st 2nd 3rd 10:30pm 2023-12-15 $20 50%", "http://example.com/path?x=1 user@mail.org",
    "e.g. i.e. etc. U.S.A.", "well...I don't know", "ok,ok,ok", "end.", "(sigh)", "ugh :( :) ;) :D <3 xD",
    "ÀÉÎÕÜ àéîõü ÇÑ çñ ŒÆ œæ Ø ø", "ﬁnally ligature", "ＦＵＬＬＷＩＤＴＨ", "ǅ titlecase",
    "I\tfeel\u00a0sad\r\n", "I feel\u2009thin\u202fnarrow\u3000wide\u205fmath\u1680ogham",
    "line\u2028separator\u2029paragraph\x85next\x0bvertical\x0cfeed", "\t \u00a0\r\n\u3000",
    "zero\u200bwidth\u2060joiner\ufeffmark\u180emongolian",
]


def _long_texts(rng: random.Random) -> list[str]:
    words = "today i feel so happy and grateful but also a little tired, worried about work!".split(" ")
    out = []
    for n in (255, 256, 257, 300):
        out.append(" ".join(rng.choice(words) for _ in range(n)))
    # More than 510 pieces in one chunk: every word gives two or more pieces.
    out.append(" ".join(["happy!"] * 300))
    out.append(" ".join(["unbelievably!!"] * 200))
    out.append(" ".join(["x" * 40 + "!"] * 20))
    # A diary page: many lines, more than 256 words, so it is cut by lines.
    lines = [" ".join(rng.choice(words) for _ in range(rng.randint(0, 30))) for _ in range(25)]
    out.append("\n".join(lines))
    out.append("\r\n".join(lines[:12]) + "\r\n")
    out.append("\r".join(lines[:15]) + "\n\n")
    return out


def parity_texts(seed: int = 7) -> list[str]:
    rng = random.Random(seed)
    texts = list(HAND_MADE) + _long_texts(rng)
    carer = data.read_carer("val.txt")
    for e in rng.sample(carer, 60):
        texts += [e.text, data.augment(e.text, rng)]
    goem = [e.text for e in data.read_goemotions("dev.tsv")]
    texts += rng.sample(goem, 60)
    sst = [t for t, _ in data.read_sst2()]
    texts += [data.sst_typed(t, rng) for t in rng.sample(sst, 40)]
    return texts


def _trim(ids: list[int], pad: int) -> list[int]:
    n = len(ids)
    while n and ids[n - 1] == pad:
        n -= 1
    return ids[:n]


def parity_fixture(emotion_vocab: dict[str, int], sentiment_vocab: dict[str, int]) -> dict:
    cases = []
    for t in parity_texts():
        cases.append({
            "text": t,
            "chunks": twins.split_text(t),
            "sentiment_windows": twins.sentiment_windows(t),
            "emotion_ids": twins.emotion_ids(t, emotion_vocab),
            # Trailing "<PAD>" ids are left out; the rest of the 256 slots hold it.
            "sentiment_ids": _trim(twins.sentiment_ids(t, sentiment_vocab), sentiment_vocab["<PAD>"]),
        })
    return {"about": "ids the training code's tokenizers give for the shipped vocabularies",
            "emotion_labels": list(twins.EMOTION_LABELS), "sentiment_labels": list(twins.SENTIMENT_LABELS),
            "cases": cases}


def write_json(path, obj) -> None:
    with open(path, "w", encoding="utf-8") as f:
        json.dump(obj, f, ensure_ascii=False, indent=0)
        f.write("\n")


def reference_texts(seed: int = 11) -> list[str]:
    rng = random.Random(seed)
    carer = data.read_carer("val.txt")
    texts = ["", "I feel happy today.", "Didn't sleep well, feeling anxious!!", "so happy😊",
             "I can't believe they did that to me. I'm furious.", "I miss you so much ❤",
             "What a surprise, I never expected that!", "I'M SCARED OF TOMORROW'S EXAM...",
             " ".join(["happy!"] * 300)]
    texts += [data.typed(e.text) for e in rng.sample(carer, 20)]
    lines = [data.typed(e.text) for e in rng.sample(carer, 30)]
    texts.append("\n".join(lines))          # more than 256 words: one run per line
    texts.append("\n".join(lines[:5]))      # fewer: one run, line breaks as spaces
    # Blank lines cast no vote; white space of every kind separates words;
    # sentiment over 255 words reads windows.
    texts.append("\n\n".join(lines[:3]) + "\n\n\n\n" + " \t\n" * 40 + "\u00a0" * 300)
    texts.append("I\tfeel\u00a0so\u3000sad\r\n")
    texts.append(" ".join(lines[:15]) + "\n" + "\n".join(lines[15:]))
    return texts


def model_reference(emotion_run, emotion_vocab, sentiment_run, sentiment_vocab) -> dict:
    """Raw emotion scores per chunk and sentiment probabilities that the models
    give (emotion_run(ids) -> six scores, sentiment_run(ids) -> two
    probabilities), and the labels the program's classify must reach; the C++
    test runs the shipped files through the program's code and must get the
    same within a small tolerance."""
    cases = []
    for t in reference_texts():
        chunks = [[round(float(v), 6) for v in emotion_run(twins.emotion_ids(c, emotion_vocab))]
                  for c in twins.split_text(t)]
        probs = [round(float(v), 6) for v in sentiment_run(twins.sentiment_ids(t, sentiment_vocab))]
        e, _ = twins.classify_emotion(emotion_run, t, emotion_vocab)
        s, _ = twins.classify_sentiment(sentiment_run, t, sentiment_vocab)
        cases.append({"text": t, "emotion_scores": chunks, "sentiment_probabilities": probs,
                      "emotion_label": twins.EMOTION_LABELS[e], "sentiment_label": twins.SENTIMENT_LABELS[s]})
    return {"about": "outputs of the models the shipped files were converted from",
            "cases": cases}


def keras_runs(emotion_model, sentiment_model):
    import numpy as np
    return (lambda ids: emotion_model(np.array([ids], dtype=np.int32), training=False).numpy()[0],
            lambda ids: sentiment_model(np.array([ids], dtype=np.float32), training=False).numpy()[0])
