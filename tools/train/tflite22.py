# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs .tflite files on the program's TensorFlow Lite C library (2.2.0).

The converter's own interpreter is newer and accepts operators the program's
runtime rejects, so every check of a converted file goes through this one.
"""
from __future__ import annotations

import ctypes
import os
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[2]
DEFAULT_LIB = ROOT / ".deps" / "tflite" / "linux_x86_64" / "libtensorflowlite_c.so"

_TYPES = {1: np.float32, 2: np.int32}  # kTfLiteFloat32, kTfLiteInt32


class Runtime:
    def __init__(self, lib_path: os.PathLike | None = None):
        path = Path(lib_path or os.environ.get("PENWICK_TFLITE_LIB", DEFAULT_LIB))
        lib = ctypes.CDLL(str(path))
        vp, i32 = ctypes.c_void_p, ctypes.c_int32
        sigs = {
            "TfLiteVersion": (ctypes.c_char_p, []),
            "TfLiteModelCreate": (vp, [vp, ctypes.c_size_t]),
            "TfLiteModelDelete": (None, [vp]),
            "TfLiteInterpreterOptionsCreate": (vp, []),
            "TfLiteInterpreterOptionsDelete": (None, [vp]),
            "TfLiteInterpreterOptionsSetNumThreads": (None, [vp, i32]),
            "TfLiteInterpreterCreate": (vp, [vp, vp]),
            "TfLiteInterpreterDelete": (None, [vp]),
            "TfLiteInterpreterGetInputTensor": (vp, [vp, i32]),
            "TfLiteInterpreterGetOutputTensor": (vp, [vp, i32]),
            "TfLiteInterpreterResizeInputTensor": (ctypes.c_int, [vp, i32, ctypes.POINTER(ctypes.c_int), i32]),
            "TfLiteInterpreterAllocateTensors": (ctypes.c_int, [vp]),
            "TfLiteInterpreterInvoke": (ctypes.c_int, [vp]),
            "TfLiteTensorType": (ctypes.c_int, [vp]),
            "TfLiteTensorNumDims": (i32, [vp]),
            "TfLiteTensorDim": (i32, [vp, i32]),
            "TfLiteTensorByteSize": (ctypes.c_size_t, [vp]),
            "TfLiteTensorCopyFromBuffer": (ctypes.c_int, [vp, vp, ctypes.c_size_t]),
            "TfLiteTensorCopyToBuffer": (ctypes.c_int, [vp, vp, ctypes.c_size_t]),
        }
        for name, (res, args) in sigs.items():
            fn = getattr(lib, name)
            fn.restype, fn.argtypes = res, args
        self.lib = lib
        self.version = lib.TfLiteVersion().decode()


class Model:
    """One interpreter, driven the way the program drives it on every run."""

    def __init__(self, runtime: Runtime, model_bytes: bytes, threads: int | None = None):
        self.rt, lib = runtime, runtime.lib
        self._buf = ctypes.create_string_buffer(model_bytes, len(model_bytes))
        self._model = lib.TfLiteModelCreate(self._buf, len(model_bytes))
        if not self._model:
            raise RuntimeError("TensorFlow Lite could not build the model")
        opts = None
        if threads:
            opts = lib.TfLiteInterpreterOptionsCreate()
            lib.TfLiteInterpreterOptionsSetNumThreads(opts, threads)
        self._interp = lib.TfLiteInterpreterCreate(self._model, opts)
        if opts:
            lib.TfLiteInterpreterOptionsDelete(opts)
        if not self._interp:
            raise RuntimeError("TensorFlow Lite could not create an interpreter "
                               "(an operator or version this runtime lacks?)")
        self.allocate()

    def _check(self, status, what):
        if status != 0:
            raise RuntimeError(f"TensorFlow Lite {what} failed ({status})")

    def allocate(self) -> None:
        self._check(self.rt.lib.TfLiteInterpreterAllocateTensors(self._interp), "allocate")

    def run(self, x: np.ndarray) -> np.ndarray:
        lib, it = self.rt.lib, self._interp
        dims = (ctypes.c_int * x.ndim)(*x.shape)
        self._check(lib.TfLiteInterpreterResizeInputTensor(it, 0, dims, x.ndim), "resize")
        self.allocate()
        tin = lib.TfLiteInterpreterGetInputTensor(it, 0)
        want = _TYPES[lib.TfLiteTensorType(tin)]
        x = np.ascontiguousarray(x, dtype=want)
        self._check(lib.TfLiteTensorCopyFromBuffer(tin, x.ctypes.data, x.nbytes), "input copy")
        self._check(lib.TfLiteInterpreterInvoke(it), "invoke")
        tout = lib.TfLiteInterpreterGetOutputTensor(it, 0)
        shape = [lib.TfLiteTensorDim(tout, d) for d in range(lib.TfLiteTensorNumDims(tout))]
        out = np.empty(shape, dtype=_TYPES[lib.TfLiteTensorType(tout)])
        self._check(lib.TfLiteTensorCopyToBuffer(tout, out.ctypes.data, out.nbytes), "output copy")
        return out

    def __del__(self):
        lib = getattr(getattr(self, "rt", None), "lib", None)
        if lib is not None:
            if getattr(self, "_interp", None):
                lib.TfLiteInterpreterDelete(self._interp)
            if getattr(self, "_model", None):
                lib.TfLiteModelDelete(self._model)
