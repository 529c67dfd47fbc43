# SPDX-License-Identifier: GPL-3.0-or-later
"""Keras -> .tflite, and what the file asks of the runtime."""
from __future__ import annotations

import numpy as np


def to_tflite(model, input_shape, dtype) -> bytes:
    """Float32 file with the given input shape (None marks the resizable
    sequence length). No post-training quantization: quantized operators
    get versions the program's runtime does not know."""
    import tensorflow as tf

    @tf.function(input_signature=[tf.TensorSpec(input_shape, dtype, name="ids")])
    def serve(ids):
        return model(ids, training=False)

    conv = tf.lite.TFLiteConverter.from_concrete_functions([serve.get_concrete_function()], model)
    conv.target_spec.supported_ops = [tf.lite.OpsSet.TFLITE_BUILTINS]
    conv.optimizations = []
    return conv.convert()


def operators(model_bytes: bytes) -> list[tuple[str, int]]:
    """(builtin name, version) of every operator code the file uses."""
    from tensorflow.lite.python import schema_py_generated as schema
    m = schema.Model.GetRootAsModel(model_bytes, 0)
    names = {v: k for k, v in vars(schema.BuiltinOperator).items() if not k.startswith("_")}
    out = []
    for i in range(m.OperatorCodesLength()):
        oc = m.OperatorCodes(i)
        code = max(oc.BuiltinCode(), oc.DeprecatedBuiltinCode())
        out.append((names.get(code, str(code)), oc.Version()))
    return sorted(set(out))


def keras_reference(model, x: np.ndarray) -> np.ndarray:
    return model(x, training=False).numpy()
