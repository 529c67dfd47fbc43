// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small fixed vocabularies for the tokenizer targets: special tokens, whole
// words, continuation pieces, marks on their own and letters outside ASCII.
#include "nlp/vocabulary.h"

namespace penwick::fuzz {

inline const Vocab& emotionVocab() {
  static const Vocab v = parseVocab(
      "[PAD] 0\n[UNK] 100\n[CLS] 101\n[SEP] 102\n"
      "# 5\n## 6\n### 7\n##a 8\n"
      "i 1000\nfeel 1001\nhappy 1002\nun 1003\n##happy 1004\n##s 1005\n##, 1006\n##. 1007\n"
      "the 1008\nday 1009\n##ly 1010\nsad 1011\n##ness 1012\n"
      "é 1013\n##é 1014\nüber 1015\nß 1016\n##ß 1017\ni̇ 1018\n日 1019\n##本 1020\n"
      "a 1021\n##b 1022\n##c 1023\nab 1024\n",
      "emotion");
  return v;
}

inline const Vocab& sentimentVocab() {
  static const Vocab v = parseVocab(
      "<PAD> 0\n<START> 1\n<UNKNOWN> 2\n"
      "the 3\ngood 4\nbad 5\ni'm 6\nnot 7\nk 8\n'' 10\n0 11\n",
      "sentiment");
  return v;
}

}  // namespace penwick::fuzz
