/* The embedded model: the bytes of the model file in read-only data. */
    .section .rodata.tarnex_model, "a"
    .balign 64
    .global tarnex_model_bytes
    .global tarnex_model_bytes_end
tarnex_model_bytes:
    .incbin TARNEX_MODEL_PATH
tarnex_model_bytes_end:
    .byte 0
    .section .note.GNU-stack, "", @progbits
