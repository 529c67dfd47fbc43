# SPDX-License-Identifier: GPL-3.0-or-later
"""Learns the two vocabularies from the training text."""
from __future__ import annotations

import collections
import unicodedata

from tokenizers import Tokenizer, models, pre_tokenizers, trainers

import twins

EMOTION_SPECIALS = ["[PAD]", "[UNK]", "[CLS]", "[SEP]"]
SENTIMENT_SPECIALS = ["<PAD>", "<START>", "<UNKNOWN>"]

# Characters every emotion vocabulary holds, as a word start and as a
# continuation, so that a word is not lost to [UNK] for one unusual character.
_EXTRA_CHARS = (
    "".join(chr(c) for c in range(0x21, 0x7F)).lower()
    + "".join(chr(c) for c in range(0xDF, 0x100) if chr(c).isalpha())
    + "‘’‚“”„–—…•′″€£¥°×÷©®™¡¿«»·"
    + "😀😁😂😃😄😅😆😉😊😋😍😎😘😗😙😚🙂🤗🤩🤔😐😑😶🙄😏😣😥😮😯😪😫😴😌😛😜😝🤤😒😓😔😕🙃😲🙁😖😞😟😤😢😭😦😧😨😩🤯😬😰😱😳🤪😵😡😠🤬😷🤒🥰🥺🥳🥴🥵🥶😇🤠🤡🤥🤫🤭🧐🤓💀👍👎👏🙏💪👋✌👌🤞🤦🤷💔💕💖💗💘💙💚💛💜🖤🧡💯🔥✨🎉🎂🌞🌧⭐❤♥☹☺✅❌⚡️\u200d"
)


def _storable(token: str) -> bool:
    return bool(token) and not any(c.isspace() or unicodedata.category(c) == "Cc" for c in token)


def _keep_piece(token: str) -> bool:
    """Pieces are whole letter/digit runs or one other character, so
    punctuation typed against a word ("today.") never hides the word."""
    body = token[2:] if token.startswith("##") else token
    if not body or not _storable(token) or twins.lower(token) != token:
        return False
    return len(body) == 1 or body.isalnum()


def emotion_words(texts):
    """Words exactly as the emotion tokenizer cuts and lower-cases them."""
    for t in texts:
        for chunk in twins.split_text(t):
            for w in chunk.split(" "):
                if w:
                    yield twins.lower(w)


def learn_emotion_vocab(texts: list[str], size: int, min_count: int = 2) -> list[str]:
    words = collections.Counter(emotion_words(texts))
    chars = sorted({c for w in words for c in w} | set(_EXTRA_CHARS))
    tok = Tokenizer(models.WordPiece(unk_token="[UNK]", continuing_subword_prefix="##"))
    tok.pre_tokenizer = pre_tokenizers.Split(" ", behavior="removed")
    # The trainer numbers continuation characters in hash order as it meets
    # them, and equally frequent merges are then chosen by those numbers, so
    # the vocabulary changed from run to run. Declaring them up front fixes
    # their numbers (tokenizers issue 1794).
    fixed = EMOTION_SPECIALS + ["##" + c for c in chars]
    trainer = trainers.WordPieceTrainer(
        vocab_size=size + len(fixed), min_frequency=min_count, special_tokens=fixed,
        initial_alphabet=chars, continuing_subword_prefix="##", limit_alphabet=len(chars),
        show_progress=False)
    # One line per distinct word, repeated by count, so order does not matter.
    tok.train_from_iterator((w for w, n in sorted(words.items()) for _ in range(n)), trainer)
    learned = sorted(tok.get_vocab().items(), key=lambda kv: kv[1])
    tokens = [t for t, _ in learned if t not in EMOTION_SPECIALS and _keep_piece(t)]
    have = set(tokens)
    for c in chars:
        for t in (c, "##" + c):
            if t not in have and _keep_piece(t):
                tokens.append(t)
                have.add(t)
    return EMOTION_SPECIALS + tokens


def sentiment_words(texts):
    for t in texts:
        for w in t.split(" "):
            yield twins.clean_word(w)


def learn_sentiment_vocab(texts: list[str], min_count: int = 2, limit: int = 30000) -> list[str]:
    counts = collections.Counter(w for w in sentiment_words(texts) if w)
    ranked = sorted((w for w, n in counts.items() if n >= min_count),
                    key=lambda w: (-counts[w], w))
    return SENTIMENT_SPECIALS + ranked[:limit - len(SENTIMENT_SPECIALS)]
