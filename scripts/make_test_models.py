#!/usr/bin/python3
"""Writes the tiny ONNX models the model tests load into OUT_DIR.

make_test_models.py OUT_DIR   (needs Debian's python3-onnx)
"""

import os
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]
INPUT_SHAPE = [1, 3, 512, 512]


def save(model_or_bytes, out_dir, name):
    data = model_or_bytes if isinstance(model_or_bytes, bytes) else model_or_bytes.SerializeToString()
    with open(os.path.join(out_dir, name + ".onnx"), "wb") as f:
        f.write(data)


def model(nodes, inputs, outputs, initializers=()):
    graph = helper.make_graph(nodes, "test", inputs, outputs, list(initializers))
    m = helper.make_model(graph, opset_imports=OPSET, producer_name="make_test_models.py")
    m.ir_version = 7
    return m


def float_input(shape=INPUT_SHAPE):
    return helper.make_tensor_value_info("input", TensorProto.FLOAT, shape)


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)

    # "output" of element type int64.
    save(model([helper.make_node("Cast", ["input"], ["output"], to=TensorProto.INT64)],
               [float_input()], [helper.make_tensor_value_info("output", TensorProto.INT64, INPUT_SHAPE)]),
         out_dir, "int64_output")

    # Bytes that are no ONNX model.
    save(b"These bytes are not an ONNX model.\n", out_dir, "no_model")

    # Loads, but Run fails: 786,432 values cannot take the shape [7, -1]. The free
    # dimensions keep the loader from seeing that ahead of the run.
    save(model([helper.make_node("Reshape", ["input", "shape"], ["output"])],
               [float_input(["n", 3, "h", "w"])],
               [helper.make_tensor_value_info("output", TensorProto.FLOAT, None)],
               [numpy_helper.from_array(np.array([7, -1], dtype=np.int64), "shape")]),
         out_dir, "run_fails")

    # "output" is the input itself: 786,432 values, more than one plane.
    save(model([helper.make_node("Identity", ["input"], ["output"])],
               [float_input()], [helper.make_tensor_value_info("output", TensorProto.FLOAT, INPUT_SHAPE)]),
         out_dir, "identity")

    # A float output under another name.
    save(model([helper.make_node("Identity", ["input"], ["result"])],
               [float_input()], [helper.make_tensor_value_info("result", TensorProto.FLOAT, INPUT_SHAPE)]),
         out_dir, "no_output_named_output")

    # No inputs at all: "output" is a constant.
    save(model([helper.make_node("Constant", [], ["output"],
                                 value=numpy_helper.from_array(np.ones([1, 1, 2, 2], dtype=np.float32)))],
               [], [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 1, 2, 2])]),
         out_dir, "no_inputs")


if __name__ == "__main__":
    main()
