/* The embedded model: the bytes of the model file in read-only data. */
#if defined(_WIN32)
/* A "$" group of .rdata: the linker merges it into the read-only data section. */
    .section .rdata$tarnex_model, "dr"
#else
    .section .rodata.tarnex_model, "a"
#endif
    .balign 64
    .global tarnex_model_bytes
    .global tarnex_model_bytes_end
tarnex_model_bytes:
    .incbin TARNEX_MODEL_PATH
tarnex_model_bytes_end:
    .byte 0
#if !defined(_WIN32)
    .section .note.GNU-stack, "", @progbits
#endif
