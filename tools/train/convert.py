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


def scale_last_layer(model_bytes: bytes, factor: float) -> bytes:
    """The file with the weights and bias of the FULLY_CONNECTED layers that
    give its raw scores times `factor` (the last layer, or each member's last
    layer where their mean is the output; a final softmax is looked through):
    a temperature folded into a converted file in place. Nothing else moves,
    so the file keeps its operators and size."""
    import flatbuffers
    from tensorflow.lite.python import schema_py_generated as schema
    out = bytearray(model_bytes)
    m = schema.Model.GetRootAsModel(out, 0)
    g = m.Subgraphs(0)
    ops = [g.Operators(i) for i in range(g.OperatorsLength())]
    op_code = lambda op: max(m.OperatorCodes(op.OpcodeIndex()).BuiltinCode(),
                             m.OperatorCodes(op.OpcodeIndex()).DeprecatedBuiltinCode())
    producer = {op.Outputs(j): op for op in ops for j in range(op.OutputsLength())}
    B = schema.BuiltinOperator
    # Scaling the layers below scales these operators' outputs alike (a constant divisor stays).
    linear = {B.SOFTMAX, B.ADD, B.MUL, B.DIV}
    layers, todo = [], [g.Outputs(i) for i in range(g.OutputsLength())]
    while todo:
        t = todo.pop()
        op = producer.get(t)
        if op is None:
            continue  # a constant
        if op_code(op) == B.FULLY_CONNECTED:
            layers.append(op)
        elif op_code(op) in linear:
            todo += [op.Inputs(j) for j in range(op.InputsLength())]
        else:
            raise ValueError("the scores do not come from fully connected layers")
    if not layers:
        raise ValueError("the file does not end in a fully connected layer")
    for layer in layers:
        for t in (layer.Inputs(1), layer.Inputs(2)):
            tensor = g.Tensors(t)
            if tensor.Type() != schema.TensorType.FLOAT32:
                raise ValueError("the last layer is not float32")
            users = [i for i in range(g.TensorsLength()) if g.Tensors(i).Buffer() == tensor.Buffer()]
            if len(users) != 1:
                raise ValueError("the last layer shares its weights with another tensor")
            buf = m.Buffers(tensor.Buffer())
            o = flatbuffers.number_types.UOffsetTFlags.py_type(buf._tab.Offset(4))
            start, n = buf._tab.Vector(o), buf._tab.VectorLen(o)
            w = np.frombuffer(bytes(out[start:start + n]), dtype="<f4")
            out[start:start + n] = (w * np.float32(factor)).astype("<f4").tobytes()
    return bytes(out)
